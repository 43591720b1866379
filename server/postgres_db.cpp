#include "server/postgres_db.h"

#include <charconv>
#include <optional>
#include <vector>

#include <pqxx/pqxx>

#include "server/db_backends.h"

namespace MbServer {

// Statements outside a transaction of our own commit at once; BEGIN and COMMIT go through
// the same channel as plain statements.
struct PostgresDb::Link {
  explicit Link(const std::string& address) : connection(address), channel(connection) {}
  pqxx::connection connection;
  pqxx::nontransaction channel;
};

namespace {

// The key of the lock that start-ups hold while they change the schema, so that several
// instances starting at once apply each migration once.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7311013)";

// Our statements number their parameters ?1, ?2, ...; PostgreSQL writes them $1, $2, ...
// Returns the rewritten text and the highest parameter number.
std::pair<std::string, int> Rewrite(const char* sql) {
  std::string out;
  int most = 0;
  for (const char* p = sql; *p; ++p) {
    if (*p == '?' && p[1] >= '0' && p[1] <= '9') {
      int n = 0;
      const char* q = p + 1;
      while (*q >= '0' && *q <= '9') n = n * 10 + (*q++ - '0');
      most = std::max(most, n);
      out += '$';
      out.append(p + 1, q);
      p = q - 1;
    } else {
      out += *p;
    }
  }
  return {out, most};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

class PostgresStatement : public DbStatementImpl {
public:
  PostgresStatement(PostgresDb& db, const char* sql) : _db(db) {
    auto [text, count] = Rewrite(sql);
    _sql = std::move(text);
    _params.resize(static_cast<size_t>(count));
  }

  void Reset() override {
    for (auto& p : _params) p.reset();
    _result = {};
    _row = 0;
    _ran = false;
  }
  void Bind(int index, std::int64_t value) override { Param(index) = std::to_string(value); }
  void Bind(int index, std::string_view text) override { Param(index) = std::string(text); }
  void BindBlob(int index, std::string_view bytes) override {
    // A text parameter in bytea's hex form; the column's type decides how it is read.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex = "\\x";
    hex.reserve(2 + bytes.size() * 2);
    for (unsigned char c : bytes) {
      hex += kDigits[c >> 4];
      hex += kDigits[c & 15];
    }
    Param(index) = std::move(hex);
  }
  void BindNull(int index) override { Param(index).reset(); }

  bool Step() override {
    if (!_ran) {
      std::vector<const char*> values;
      values.reserve(_params.size());
      for (const auto& p : _params) values.push_back(p ? p->c_str() : nullptr);
      try {
        _result = _db.Channel().channel.exec_params(_sql, pqxx::prepare::make_dynamic_params(values));
      } catch (const DbError&) {
        throw;
      } catch (const std::exception& e) {
        _db.Fail(e);
      }
      _ran = true;
      _row = 0;
    } else if (_row < _result.size()) {
      ++_row;
    }
    return _row < _result.size();
  }

  std::int64_t Int(int column) const override {
    const pqxx::field f = Field(column);
    if (f.is_null()) return 0;
    // Integers come as decimal text; sums come as numeric, still whole numbers.
    std::int64_t value = 0;
    const char* text = f.c_str();
    std::from_chars(text, text + f.size(), value);
    return value;
  }
  std::string Text(int column) const override {
    const pqxx::field f = Field(column);
    return f.is_null() ? std::string() : std::string(f.c_str(), f.size());
  }
  std::string Blob(int column) const override {
    const pqxx::field f = Field(column);
    std::string out;
    if (f.is_null()) return out;
    std::string_view text(f.c_str(), f.size());
    if (text.substr(0, 2) != "\\x") return std::string(text);
    for (size_t i = 2; i + 1 < text.size(); i += 2)
      out += static_cast<char>(HexValue(text[i]) * 16 + HexValue(text[i + 1]));
    return out;
  }
  bool IsNull(int column) const override { return Field(column).is_null(); }
  std::int64_t Changes() const override { return static_cast<std::int64_t>(_result.affected_rows()); }

private:
  std::optional<std::string>& Param(int index) {
    if (index < 1 || static_cast<size_t>(index) > _params.size())
      throw DbError("bind: no parameter ?" + std::to_string(index) + " in " + _sql, DbError::Kind::Other);
    return _params[static_cast<size_t>(index - 1)];
  }
  pqxx::field Field(int column) const { return _result[static_cast<pqxx::result::size_type>(_row)][column]; }

  PostgresDb& _db;
  std::string _sql;
  std::vector<std::optional<std::string>> _params;
  pqxx::result _result;
  pqxx::result::size_type _row = 0;
  bool _ran = false;
};

} // namespace

PostgresDb::PostgresDb(const std::string& address) : _address(address) { Connect(); }

PostgresDb::~PostgresDb() = default;

void PostgresDb::Connect() {
  _channel.reset();
  _inTransaction = false;
  try {
    _channel = std::make_unique<Link>(_address);
  } catch (const std::exception& e) {
    _channel.reset();
    // The library's text names the host and the reason, never the password.
    throw DbError(std::string("cannot connect to the database ") + ShownAddress(_address) + ": " + e.what(),
                  DbError::Kind::Unavailable);
  }
}

PostgresDb::Link& PostgresDb::Channel() {
  if (!_channel) {
    // A transaction that was under way went with the broken connection; its statements
    // must not run outside it.
    if (_inTransaction) throw DbError("the database connection was lost during a transaction", DbError::Kind::Unavailable);
    Connect();
  }
  return *_channel;
}

void PostgresDb::Fail(const std::exception& e) {
  if (dynamic_cast<const pqxx::broken_connection*>(&e) || dynamic_cast<const pqxx::in_doubt_error*>(&e)) {
    _channel.reset();
    throw DbError(std::string("the database does not answer: ") + e.what(), DbError::Kind::Unavailable);
  }
  if (const auto* sql = dynamic_cast<const pqxx::sql_error*>(&e)) {
    const std::string state = sql->sqlstate();
    DbError::Kind kind = DbError::Kind::Other;
    if (state.rfind("23", 0) == 0) kind = DbError::Kind::Constraint;
    else if (state == "40001" || state == "40P01" || state == "55P03") kind = DbError::Kind::Busy;
    else if (state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0) kind = DbError::Kind::Unavailable;
    if (kind == DbError::Kind::Unavailable) {
      _channel.reset();
    }
    throw DbError(e.what(), kind);
  }
  throw DbError(e.what(), DbError::Kind::Other);
}

void PostgresDb::Exec(const char* sql) {
  try {
    Channel().channel.exec(sql);
  } catch (const DbError&) {
    throw;
  } catch (const std::exception& e) {
    Fail(e);
  }
}

std::unique_ptr<DbStatementImpl> PostgresDb::Prepare(const char* sql) { return std::make_unique<PostgresStatement>(*this, sql); }

void PostgresDb::Begin() {
  Exec("BEGIN");
  _inTransaction = true;
}

void PostgresDb::Commit() {
  _inTransaction = false;
  Exec("COMMIT");
}

void PostgresDb::Rollback() {
  const bool connected = _channel != nullptr;
  _inTransaction = false;
  if (connected) Exec("ROLLBACK");
}

void PostgresDb::LockSchema() { Exec(kSchemaLock); }

void PostgresDb::Ping() {
  // A connection that broke while idle fails once; the second try connects afresh.
  try {
    Exec("SELECT 1");
  } catch (const DbError& e) {
    if (!e.IsUnavailable() || _inTransaction) throw;
    Exec("SELECT 1");
  }
}

void UsePostgresBackend() {
  RegisterDbBackend(DbBackend::Postgres,
                    [](const std::string& address) -> std::unique_ptr<DbConnection> { return std::make_unique<PostgresDb>(address); });
}

} // namespace MbServer
