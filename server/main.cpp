#include "server/cli.h"
#include "server/postgres_db.h"

int main(int argc, char** argv) {
  MbServer::UsePostgresBackend();
  return MbServer::RunCli(argc, argv);
}
