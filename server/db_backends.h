#pragma once
// The back ends OpenDatabase can open besides SQLite, which is always there. A program that
// serves a district registers the PostgreSQL back end once at its start (UsePostgresBackend in
// server/postgres_db.h); the game's embedded server does not, so the game needs none of the
// PostgreSQL client libraries.

#include <memory>
#include <string>

#include "server/db.h"

namespace MbServer {

using DbOpener = std::unique_ptr<DbConnection> (*)(const std::string& address);

// Makes OpenDatabase open the addresses of `backend` with `open`; a later registration of the
// same back end replaces the earlier one.
void RegisterDbBackend(DbBackend backend, DbOpener open);

} // namespace MbServer
