#pragma once
// What the fuzz programs share: a private scratch folder, and a small asset tree with templates
// that the inputs may place.
#include <filesystem>
#include <string>
#include <string_view>

namespace FuzzSupport {

// A folder of this process of its own under the temporary folder, made once and removed at exit.
const std::filesystem::path& Scratch();
// Points the engine's asset root at a scratch tree holding "Prefabs/Button" (a small template
// with a child and a text) and "Prefabs/Loop" (a template that places itself).
void UseFuzzAssets();
void WriteFile(const std::filesystem::path& file, std::string_view bytes);
// Sends `bytes` as they are to 127.0.0.1:`port` and returns what comes back until the peer closes
// or stays silent for `quietMs` milliseconds, so a server sees any byte sequence a client could
// send. The sending side stays open: a half-closed connection is not answered.
std::string Exchange(int port, std::string_view bytes, int quietMs = 5000);

}  // namespace FuzzSupport
