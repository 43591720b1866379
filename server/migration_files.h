#pragma once
// The schema migrations of both back ends (server/migrations/<backend>/NNN_what.sql), built
// into the program so that it needs no files beside it.

#include <vector>

namespace MbServer {

struct MigrationFile {
  const char* backend; // "sqlite" or "postgresql"
  const char* name;    // "001_first_schema.sql"
  const char* sql;
};

const std::vector<MigrationFile>& MigrationFiles();

} // namespace MbServer
