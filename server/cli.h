#pragma once
// The mossbrick-school-server command line: serve, and the teacher's administration commands.

namespace MbServer {

int RunCli(int argc, char** argv);

} // namespace MbServer
