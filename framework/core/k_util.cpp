/*
 * Implements a set of static helpers for ids, parsing, random numbers, files, mail, console output
 * and lookups of reflected types. Most are independent calls, but the id counters, the type lookup
 * cache and the component caches last for the whole process until ResetClassState clears them; the
 * random generators are not touched by it. Failures mostly come back as false, null, an empty
 * optional or silence, while DirectoryCopy throws. Apart from console output, the shared state is
 * used without locks, so callers on several threads must coordinate themselves.
 */
#include "framework/core/k_util.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include <curl/curl.h>

#include "engine/core/paths.h"
#include "engine/input/input.h"
#include "engine/reflect/type_registry.h"
#include "framework/core/k_logger.h"

namespace Kavo {

namespace fs = std::filesystem;

namespace {
// Holds the last id given out, not the next one: the first id after a start or reset is 1001.
std::int64_t s_uniqueIndex = 1000;
std::int32_t s_uniqueIndex32 = 1000;
// The transparent comparer lets find take a string_view without building a string.
std::map<std::string, const Engine::TypeInfo*, std::less<>> s_TypeLookup;

// Drives the RandomRange family. It is separate from KUtil::Random, so draws made there do not
// shift the sequence seen here.
std::mt19937& EngineRandom() {
  static std::mt19937 g{std::random_device{}()};
  return g;
}

// Keeps empty parts, so n separators give n + 1 parts: "1,,3" gives "1", "" and "3", and an empty
// text gives one empty part. The parts are views into s and must not outlive its characters.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t p = s.find(sep, start);
    if (p == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}
}  // namespace

// ---- identifiers ------------------------------------------------------------------------------

std::int64_t KUtil::CreateUniqueId() { return ++s_uniqueIndex; }
// Counts apart from the 64-bit ids, so the two functions can return the same number.
std::int32_t KUtil::CreateUniqueId32() { return ++s_uniqueIndex32; }
// Moves only the 64-bit counter; after SetUniqueIndex(5000) the next id is 5001.
std::int64_t KUtil::SetUniqueIndex(std::int64_t value) { return s_uniqueIndex = value; }

// ---- parsing ----------------------------------------------------------------------------------

std::optional<long long> KUtil::ParseInt(std::string_view text) {
  text = Trim(text);
  // from_chars does not accept a leading plus, so it is removed by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole trimmed text must be a number in range: " +12 " gives 12, while "12abc", an empty
  // text and an overflowing number give no value.
  if (ec != std::errc() || p != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

// Follows the same rules as ParseInt. from_chars ignores the locale, so the decimal separator is a
// point on every system, and exponents are accepted: "1e3" gives 1000.
std::optional<double> KUtil::ParseDouble(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || text.empty()) return std::nullopt;
  return v;
}

bool KUtil::TryParse(std::string_view str, Engine::Vec3& v, char sp) {
  auto parts = Split(str, sp);
  // With too few parts v keeps its old value.
  if (parts.size() < 3) return false;
  // A part that is not a number becomes 0 without failing the call, and parts after the third are
  // ignored: "1,x,3,9" split at commas gives (1, 0, 3).
  for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(ParseDouble(parts[i]).value_or(0.0));
  return true;
}

namespace {
// Unlike Split, runs of separators count as one and no empty part is produced: " a  b" gives "a"
// and "b". Only the space separates, so a tab stays inside its word.
std::vector<std::string_view> Blanks(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    const size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) parts.push_back(s.substr(start, i - start));
  }
  return parts;
}
}  // namespace

// Picks one word by its 1-based position rather than reading a format: "10 20 30" with count 2
// gives 20. The result is true in every case, and a missing or unreadable word gives 0, so the
// caller cannot tell that from a real 0.
bool KUtil::Sscanf(std::string_view firststring, int count, int& value) {
  auto parts = Blanks(firststring);
  value = 0;
  if (count >= 1 && static_cast<size_t>(count) <= parts.size()) value = static_cast<int>(ParseInt(parts[count - 1]).value_or(0));
  return true;
}

bool KUtil::Sscanf(std::string_view firststring, int count, float& value) {
  auto parts = Blanks(firststring);
  value = 0;
  if (count >= 1 && static_cast<size_t>(count) <= parts.size()) value = static_cast<float>(ParseDouble(parts[count - 1]).value_or(0));
  return true;
}

bool KUtil::Sscanf(std::string_view firststring, int count, std::string& value) {
  auto parts = Blanks(firststring);
  // Cleared before the words are copied out, so firststring must not be a view into value.
  value.clear();
  if (count >= 1 && static_cast<size_t>(count) <= parts.size()) value = std::string(parts[count - 1]);
  return true;
}

// Polynomial hash in which 'a' counts as 1 and each position weighs 31 times the one before: "ab"
// gives 1 + 2 * 31 = 63. Characters below 96 count as negative and the signed remainder keeps the
// sign, so "A" gives -31.
std::int32_t KUtil::StringHash(std::string_view str) {
  constexpr std::int64_t p = 1000000009;
  std::uint32_t h = 0, m = 1;
  for (unsigned char c : str) {
    // Products wrap at 32 bits before the remainder is taken, and the multiplier itself first
    // wraps for the eighth character. Widening these types would change the hash of longer
    // strings; the unsigned steps keep the wrap well defined.
    const std::int32_t term = static_cast<std::int32_t>(m * static_cast<std::uint32_t>(static_cast<int>(c) - 96));
    h = static_cast<std::uint32_t>(static_cast<std::int32_t>(h + static_cast<std::uint32_t>(term)) % static_cast<std::int32_t>(p));
    m = static_cast<std::uint32_t>(static_cast<std::int32_t>(m * 31u) % static_cast<std::int32_t>(p));
  }
  return static_cast<std::int32_t>(h);
}

void KUtil::Memset(std::span<int> target, int value, int count) {
  // A negative count fills the whole span, and a count beyond its end is cut to its size.
  const size_t n = count < 0 ? target.size() : std::min(target.size(), static_cast<size_t>(count));
  for (size_t i = 0; i < n; ++i) target[i] = value;
}

// ---- random -----------------------------------------------------------------------------------

std::mt19937& KUtil::Random() {
  static std::mt19937 g{std::random_device{}()};
  return g;
}

void KUtil::SetRandomSeed(std::uint32_t seed) {
  Random().seed(seed);
  // The offset keeps the two generators from producing the same sequence: seed 7 gives them 7 and
  // 8.
  EngineRandom().seed(seed + 1);
}

int KUtil::RandomRange(int min, int max) {
  // The distribution needs its lower bound not above its upper one; with min equal to max, the
  // upper bound max - 1 would break that.
  if (min == max) return min;
  if (min > max) std::swap(min, max);  // an inverted range draws from the same span
  // The upper end is excluded: RandomRange(0, 3) gives 0, 1 or 2, and RandomRange(5, 2) is swapped
  // and gives 2, 3 or 4.
  std::uniform_int_distribution<long long> d(min, static_cast<long long>(max) - 1);
  return static_cast<int>(d(EngineRandom()));
}

float KUtil::RandomRange(float min, float max) {
  if (min == max) return min;
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  const float u = d(EngineRandom());
  // Scaling a unit draw also works for an inverted range: from 10 to 4 a draw of 0.5 gives 7.
  return min + (max - min) * u;
}

float KUtil::RandomRange() { return RandomRange(0.0f, 1.0f); }
// Here rate is a percentage. The draw lies in 0 to 99, so 30 succeeds for 30 of 100 values, 0 or
// less never does, and 100 or more always does.
bool KUtil::RandomRate(int rate) { return RandomRange(0, 100) < rate; }
// Here rate is a fraction, so the argument's type matters: RandomRate(1) means one percent, while
// RandomRate(1.0f) means the full range.
bool KUtil::RandomRate(float rate) { return RandomRange() < rate; }

void KUtil::RandomValues(std::span<int> recordTime, int min, int max) {
  for (int& v : recordTime) v = RandomRange(min, max);
}

Engine::Vec3 KUtil::RandomVector3(const Engine::Vec3& size) {
  // Centres the box on the origin: a size.x of 4 gives x from -2 to 2. The braces make the draws
  // run in the order x, y, z, so a fixed seed repeats the same vector.
  return {(RandomRange() - 0.5f) * size.x, (RandomRange() - 0.5f) * size.y, (RandomRange() - 0.5f) * size.z};
}

Engine::Vec3 KUtil::RandomVectorXZ(float size_x, float size_z, bool normalize) {
  Engine::Vec3 v((RandomRange() - 0.5f) * size_x, 0, (RandomRange() - 0.5f) * size_z);
  if (normalize) {
    const float len = glm::length(v);
    // A vector too short to divide by reliably becomes zero, so even a normalized result can have
    // length 0.
    v = len > 1e-5f ? v / len : Engine::Vec3(0);
  }
  return v;
}

// ---- files --------------------------------------------------------------------------------------

bool KUtil::WriteAllText(const std::string& filename, std::string_view text) {
  // Binary mode keeps line breaks exactly as given on every platform, and an existing file is
  // replaced.
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

std::optional<std::string> KUtil::ReadAllText(const std::string& filename) {
  std::ifstream in(filename, std::ios::binary);
  // No value means the file could not be opened; an empty file gives an empty string.
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool KUtil::WriteAllBytes(const std::string& filename, std::span<const std::uint8_t> bytes) {
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::optional<std::vector<std::uint8_t>> KUtil::ReadAllBytes(const std::string& filename) {
  std::ifstream in(filename, std::ios::binary);
  if (!in) return std::nullopt;
  // The stream buffer iterators copy raw bytes, where the formatted >> operator would skip white
  // space.
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns at least 1048576 bytes whatever fun writes: 10 bytes written are followed by zeros up to
// that size, and a longer result keeps its own length. The size therefore says nothing about how
// much was written, and a reader must know from the content where to stop.
std::vector<std::uint8_t> KUtil::MakeSerializableWriter(const std::function<void(KBinaryWriter&)>& fun) {
  constexpr size_t kCapacity = 1048576;
  std::vector<std::uint8_t> buffer;
  buffer.reserve(kCapacity);
  {
    // The inner scope ends the writer's life before the buffer it refers to is resized.
    KBinaryWriter w(buffer);
    if (fun) fun(w);
  }
  if (buffer.size() < kCapacity) buffer.resize(kCapacity, 0);
  return buffer;
}

void KUtil::MakeDeserializableReader(std::span<const std::uint8_t> buffer, const std::function<void(KBinaryReader&)>& fun) {
  KBinaryReader r(buffer);
  if (fun) fun(r);
}

// The names are taken by value so that the coroutine owns them across its life; manager is a
// reference and must outlive the task.
Engine::Task<bool> KUtil::LoadExcelDataInfos(std::string excelFilename, std::string binaryFilename, IDataInfoManager& manager) {
  const fs::path streaming = Engine::Paths::AssetRoot() / "StreamingAssets" / excelFilename;
  std::error_code ec;
  // The Excel file is only tested for presence; the data comes from binaryFilename. The test runs
  // before Clear, so a missing file leaves the manager's current content in place.
  if (!fs::exists(streaming, ec)) {
    KLogger::WriteError("[Error]File Not Found." + excelFilename);
    co_return false;
  }
  manager.Clear();
  manager.ReadAllBinaryDataInfos(binaryFilename);
  co_return true;
}

std::string KUtil::pathForDocumentsFile(const std::string& filename) {
  std::string data = Engine::Paths::DataDir().generic_string();
  // Drops the last part of the data folder's path: with "/app/data", the file "a.txt" becomes
  // "/app/a.txt". generic_string uses forward slashes on every platform, which this search relies
  // on.
  const auto slash = data.rfind('/');
  const std::string parent = slash == std::string::npos ? data : data.substr(0, slash);
  return parent + "/" + filename;
}

std::string KUtil::CurrentDirectory() {
  std::error_code ec;
  // On failure the path is empty, and so is the returned string.
  return fs::current_path(ec).string();
}

void KUtil::SetCurrentDirectory(const std::string& folder) {
  std::error_code ec;
  // Changes the folder for the whole process, so relative paths used elsewhere shift too. A
  // failure is ignored and the old folder stays.
  fs::current_path(folder, ec);
}

void KUtil::CreateFolder(const std::string& folder) {
  std::error_code ec;
  // Missing parent folders are created as well; errors are dropped, so a caller that depends on
  // the folder should check with ExistsFolder.
  if (!fs::exists(folder, ec)) fs::create_directories(folder, ec);
}

bool KUtil::ExistsFolder(const std::string& folder) {
  std::error_code ec;
  return fs::is_directory(folder, ec);
}

void KUtil::DeleteFolder(const std::string& folder, bool recursive) {
  std::error_code ec;
  // Keeps a path that names a plain file from being deleted by the calls below.
  if (!fs::is_directory(folder, ec)) return;
  if (recursive) fs::remove_all(folder, ec);
  else fs::remove(folder, ec);
}

std::string KUtil::GetFolderName(const std::string& fullname) { return fs::path(fullname).parent_path().string(); }

std::string KUtil::CombinePath(std::initializer_list<std::string_view> paths) {
  fs::path p;
  // An absolute part discards what came before it, so "/data" followed by "/x" gives "/x".
  for (auto part : paths) p /= fs::path(std::string(part));
  return p.string();
}

// Merges the source into the destination: files of the same name are overwritten and others
// already there stay. Besides the explicit throw, listing and copying use the throwing filesystem
// overloads, so an error midway leaves a partial copy.
void KUtil::DirectoryCopy(const std::string& sourceDirName, const std::string& destDirName, bool copySubDirs) {
  std::error_code ec;
  if (!fs::is_directory(sourceDirName, ec))
    throw std::runtime_error("Source directory does not exist or could not be found: " + sourceDirName);
  fs::create_directories(destDirName, ec);
  for (const auto& entry : fs::directory_iterator(sourceDirName)) {
    const fs::path target = fs::path(destDirName) / entry.path().filename();
    // Entries that are neither regular files nor folders are skipped, and without copySubDirs
    // subfolders are not even created.
    if (entry.is_regular_file()) fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing);
    else if (entry.is_directory() && copySubDirs) DirectoryCopy(entry.path().string(), target.string(), true);
  }
}

// ---- pointer --------------------------------------------------------------------------------

float KUtil::MouseScroll() { return Engine::Input::MouseScrollDelta().y; }

// ---- mail -------------------------------------------------------------------------------------

namespace {
struct MailBody {
  std::string text;
  // Bytes already handed over; it never exceeds text.size(), so the subtraction in ReadMail cannot
  // wrap.
  size_t pos = 0;
};
// libcurl calls this repeatedly until it returns 0. With 1000 bytes of text and room for 400 per
// call, it returns 400, 400, 200 and then 0.
size_t ReadMail(char* buffer, size_t size, size_t count, void* user) {
  auto* body = static_cast<MailBody*>(user);
  const size_t n = std::min(size * count, body->text.size() - body->pos);
  std::memcpy(buffer, body->text.data() + body->pos, n);
  body->pos += n;
  return n;
}
bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }
}  // namespace

// Sends one plain-text message to one receiver and blocks the calling thread until the transfer
// ends. The server and the optional login come from environment variables, and each failure
// returns false.
bool KUtil::SendEMail(const std::string& mail_sender, const std::string& mail_receiver, const std::string& subject,
                      const std::string& body) {
  const char* server = std::getenv("MB_MAIL_SERVER_URL");
  if (!server || !*server) {
    KLogger::WriteError("[Error] SendEMail: no mail server is set (MB_MAIL_SERVER_URL).");
    return false;
  }
  // Header values must not carry line breaks, or they could add headers of their own.
  if (HasLineBreak(mail_sender) || HasLineBreak(mail_receiver) || HasLineBreak(subject)) {
    KLogger::WriteError("[Error] SendEMail: an address or the subject holds a line break.");
    return false;
  }
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  MailBody payload;
  // The empty line made by the double break ends the headers. The body comes after it, so it may
  // hold line breaks of its own.
  payload.text = "From: " + mail_sender + "\r\nTo: " + mail_receiver + "\r\nSubject: " + subject +
                 "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
  // The envelope addresses for the mail protocol go in angle brackets; they are passed separately
  // from the From and To headers in the text.
  const std::string from = "<" + mail_sender + ">";
  const std::string to = "<" + mail_receiver + ">";
  curl_slist* rcpt = curl_slist_append(nullptr, to.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, server);
  // Requires TLS: the transfer fails if the server does not offer it, so the login and text are
  // not sent in plain form.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 makes libcurl check that the certificate was issued for this host name, on top of
  // the check of its chain.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* user = std::getenv("MB_MAIL_USER")) curl_easy_setopt(curl, CURLOPT_USERNAME, user);
  if (const char* pass = std::getenv("MB_MAIL_PASSWORD")) curl_easy_setopt(curl, CURLOPT_PASSWORD, pass);
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadMail);
  // libcurl keeps only the pointer, so payload must stay alive until curl_easy_perform returns.
  curl_easy_setopt(curl, CURLOPT_READDATA, &payload);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  const CURLcode rc = curl_easy_perform(curl);
  // The option does not copy the recipient list, so it may be freed only after the transfer is
  // over.
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) {
    KLogger::WriteError(std::string("[Error] SendEMail failed: ") + curl_easy_strerror(rc));
    return false;
  }
  return true;
}

// ---- logging ----------------------------------------------------------------------------------

void KUtil::WriteStdout(const std::string& line) {
  static std::mutex m;
  // Keeps lines written through here by several threads from mixing.
  std::lock_guard lock(m);
  std::cout << line << '\n' << std::flush;
}

std::string KUtil::LogLine(std::string_view text, const Engine::Vec3& p) {
  return KFormat::Format("{0}({1:0.0}, {2:0.0}, {3:0.0})", text, p.x, p.y, p.z);
}

void KUtil::Log(std::string_view text, const Engine::Vec3& savePosition) { WriteStdout(LogLine(text, savePosition)); }

// ---- type names -------------------------------------------------------------------------------

const Engine::TypeInfo* KUtil::OldGetType(std::string_view typeName) {
  // A registry hit counts only if its qualified name is exactly the one asked for; otherwise the
  // full scan decides.
  if (const Engine::TypeInfo* t = Engine::TypeRegistry::Find(typeName); t && t->qualifiedName == typeName) return t;
  return FindType(typeName);
}

const Engine::TypeInfo* KUtil::GetType(std::string_view type_name) {
  if (type_name.empty()) {
    KLogger::WriteError("[ERROR] type_name is null.");
    return nullptr;
  }
  // Only an empty name is logged; an unknown one just returns null.
  return OldGetType(type_name);
}

const Engine::TypeInfo* KUtil::FindType(std::string_view typeName) {
  for (const Engine::TypeInfo* t : Engine::TypeRegistry::All())
    if (t->qualifiedName == typeName) return t;
  return nullptr;
}

const Engine::TypeInfo* KUtil::GetGlobalType(std::string_view name) {
  if (auto it = s_TypeLookup.find(name); it != s_TypeLookup.end()) return it->second;
  const Engine::TypeInfo* t = FindType(name);
  // Only hits are cached, so a type that is registered after a failed lookup can still be found by
  // a later call.
  if (t) s_TypeLookup.emplace(std::string(name), t);
  return t;
}

// Tries the qualified name first and the simple name second. If several namespaces hold the same
// simple name, the first in registry order wins.
const Engine::TypeInfo* KUtil::NameToType(std::string_view typeName) {
  if (const Engine::TypeInfo* t = FindType(typeName)) return t;
  return FindTypeByName(typeName);
}

const Engine::TypeInfo* KUtil::FindTypeByName(std::string_view typeName) {
  for (const Engine::TypeInfo* t : Engine::TypeRegistry::All())
    if (t->name == typeName) return t;
  return nullptr;
}

std::string KUtil::TypeToString(const Engine::TypeInfo* type) {
  if (!type) return "";
  std::string name = type->qualifiedName;
  for (const char* engineClass : {"SceneObject", "Component", "Behaviour", "Transform"}) {
    if (name.find(std::string("Kavo.") + engineClass) != std::string::npos) {
      // One match is enough to rewrite every "Kavo" in the name, so "Kavo.Transform" becomes
      // "Engine.Transform". The position moves on by 6, the length of "Engine", so the search
      // resumes after the replacement.
      size_t pos = 0;
      while ((pos = name.find("Kavo", pos)) != std::string::npos) {
        name.replace(pos, 4, "Engine");
        pos += 6;
      }
      break;
    }
  }
  return name;
}

bool KUtil::IsSubclassOf(const Engine::Object* obj, const Engine::TypeInfo* parent_type) {
  if (!obj || !parent_type) return false;
  const Engine::TypeInfo* t = Engine::TypeRegistry::Of(*obj);
  return t && t->IsA(parent_type);
}

bool KUtil::IsSameType(const Engine::TypeInfo* t1, const Engine::TypeInfo* t2) {
  if (!t1 || !t2) return false;
  // Accepts a match in either direction, so a base class and a class derived from it count as the
  // same, while two classes that merely share a base do not.
  return t1->IsA(t2) || t2->IsA(t1);
}

bool KUtil::IsSameType(const Engine::Object* obj1, const Engine::Object* obj2) {
  if (!obj1 || !obj2) return false;
  // An object whose type is not known gives a null here, which the other overload turns into
  // false.
  return IsSameType(Engine::TypeRegistry::Of(*obj1), Engine::TypeRegistry::Of(*obj2));
}

std::optional<std::int64_t> KUtil::ParseEnum(std::string_view enumTypeName, std::string_view str_enum) {
  const Engine::EnumInfo* e = Engine::TypeRegistry::FindEnum(enumTypeName);
  if (!e) return std::nullopt;
  return e->ValueOf(str_enum);
}

std::optional<Engine::Value> KUtil::CreatePropertyInstance(const Engine::TypeInfo* type, std::string_view property_name) {
  // Searches from the class itself up through its bases, so a field of the derived class hides one
  // of the same name further up. A null type skips the loop and gives no value.
  for (const Engine::TypeInfo* t = type; t; t = t->Base()) {
    for (const auto& f : t->fields) {
      if (f.name != property_name) continue;
      switch (f.kind) {
        case Engine::ValueKind::Bool: return Engine::Value(false);
        case Engine::ValueKind::Int: return Engine::Value(0);
        case Engine::ValueKind::Float: return Engine::Value(0.0);
        case Engine::ValueKind::String: return Engine::Value(std::string());
        case Engine::ValueKind::Vec2: return Engine::Value(Engine::Vec2(0));
        case Engine::ValueKind::Vec3: return Engine::Value(Engine::Vec3(0));
        case Engine::ValueKind::Vec4: return Engine::Value(Engine::Vec4(0));
        case Engine::ValueKind::Quat: return Engine::Value(Engine::Quat(1, 0, 0, 0));
        case Engine::ValueKind::List: return Engine::Value(Engine::ValueList{});
        case Engine::ValueKind::Struct: {
          Engine::ValueStruct st;
          // Only the type name is set; the struct's own fields are not filled in.
          st.type = f.typeName;
          return Engine::Value(std::move(st));
        }
        // A field of an unsupported kind ends the search and looks to the caller just like a
        // missing field.
        default: return std::nullopt;
      }
    }
  }
  return std::nullopt;
}

// ---- state ------------------------------------------------------------------------------------

std::unordered_map<Engine::ObjectId, std::unordered_map<const std::type_info*, Engine::Ref<Engine::Component>>>& KUtil::ComponentCache() {
  // Built on the first call, so it can be used during static initialization in other source files.
  static std::unordered_map<Engine::ObjectId, std::unordered_map<const std::type_info*, Engine::Ref<Engine::Component>>> s;
  return s;
}

std::unordered_map<Engine::ObjectId, std::unordered_map<const std::type_info*, bool>>& KUtil::ComponentMissCache() {
  static std::unordered_map<Engine::ObjectId, std::unordered_map<const std::type_info*, bool>> s;
  return s;
}

// Ids start again from 1001, so ids given out before the reset can come up a second time and must
// not be kept across it. The maps are emptied in place, so references returned by the cache
// accessors stay valid.
void KUtil::ResetClassState() {
  s_uniqueIndex = 1000;
  s_uniqueIndex32 = 1000;
  s_TypeLookup.clear();
  ComponentCache().clear();
  ComponentMissCache().clear();
}

}  // namespace Kavo
