#include "server/cli.h"

int main(int argc, char** argv) { return MbServer::RunCli(argc, argv); }
