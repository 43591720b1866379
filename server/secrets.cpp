/*
 * Wraps libsodium for password hashes, random tokens and digests derived from tokens. Hashing and
 * verifying a password each hold a slot from one process-wide counter while they compute, so a
 * configured limit bounds how many memory-hungry Argon2id runs overlap. Tokens and digests take no
 * slot. Init belongs before the other calls, as libsodium expects.
 */
#include "server/secrets.h"

#include <sodium.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace MbServer::Secrets {

void Init() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

namespace {
unsigned long long Passes(bool fast) { return fast ? crypto_pwhash_OPSLIMIT_MIN : kHashPasses; }
std::size_t Memory(bool fast) { return fast ? crypto_pwhash_MEMLIMIT_MIN : kHashMemory; }

// The mutex guards the three counts. A limit of 0 means no cap; peak is the highest running count
// since the limit was last set.
struct HashSlots {
  std::mutex mutex;
  std::condition_variable freed;
  int limit = 0;
  int running = 0;
  int peak = 0;
};

HashSlots& Slots() {
  static HashSlots slots;
  return slots;
}

// Held while one Argon2id computation runs.
class HashSlot {
public:
  HashSlot() {
    HashSlots& s = Slots();
    std::unique_lock lock(s.mutex);
    // The limit is read again on each wake, so a changed one also applies to threads already
    // waiting.
    s.freed.wait(lock, [&s] { return s.limit == 0 || s.running < s.limit; });
    ++s.running;
    if (s.running > s.peak) s.peak = s.running;
  }
  ~HashSlot() {
    HashSlots& s = Slots();
    {
      std::lock_guard lock(s.mutex);
      --s.running;
    }
    s.freed.notify_one();
  }
  HashSlot(const HashSlot&) = delete;
  HashSlot& operator=(const HashSlot&) = delete;
};
} // namespace

void SetConcurrentHashLimit(int limit) {
  HashSlots& s = Slots();
  {
    std::lock_guard lock(s.mutex);
    // Lowering the limit interrupts nothing: going from 4 to 2 with 3 running, a newcomer waits
    // until running drops to 1.
    s.limit = limit < 0 ? 0 : limit;
    s.peak = s.running;
  }
  // A raised limit may admit several waiters at once, so all are woken.
  s.freed.notify_all();
}

int PeakConcurrentHashes() {
  HashSlots& s = Slots();
  std::lock_guard lock(s.mutex);
  return s.peak;
}

std::string HashPassword(std::string_view password, bool fast) {
  return HashPassword(password, Passes(fast), Memory(fast));
}

std::string HashPassword(std::string_view password, unsigned long long passes, std::size_t memory) {
  char out[crypto_pwhash_STRBYTES];
  // Released by its destructor, also when the throw below leaves the function.
  HashSlot slot;
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), passes, memory, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return out;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
  HashSlot slot;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool NeedsRehash(const std::string& hash, bool fast) {
  // libsodium returns -1 for a string it cannot parse, so a malformed hash counts as needing a
  // rehash too.
  return crypto_pwhash_str_needs_rehash(hash.c_str(), Passes(fast), Memory(fast)) != 0;
}

std::string NewToken() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  // 16 bytes give 32 hex digits plus the terminating NUL: 33.
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  sodium_memzero(bytes, sizeof bytes);
  return hex;
}

namespace {

// A 128-bit keyed digest as hex, the context standing for the key: values derived one way from
// a token, each kind under a context of its own.
std::string DerivedHex(std::string_view token, std::string_view context) {
  unsigned char digest[16];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                     reinterpret_cast<const unsigned char*>(context.data()), context.size());
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

} // namespace

std::string UserNoOf(std::string_view uuid) { return DerivedHex(uuid, "mossbrick user number"); }

std::string FormTokenOf(std::string_view session) { return DerivedHex(session, "mossbrick teacher form token"); }

std::string TokenDigest(std::string_view token) {
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  // Raw bytes that may include NUL, hence the explicit length.
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

} // namespace MbServer::Secrets
