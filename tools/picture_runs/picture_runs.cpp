// mb_picture_runs PICTURE COPY: writes the run copy of PICTURE to COPY.
#include <iostream>
#include <string>

#include "engine/platform/image_io.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mb_picture_runs PICTURE COPY\n";
    return 2;
  }
  std::string error;
  if (!Engine::ImageIO::WriteRunCopy(argv[1], argv[2], &error)) {
    std::cerr << "mb_picture_runs: " << error << "\n";
    return 1;
  }
  return 0;
}
