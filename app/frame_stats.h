#pragma once
// Frame timings of a run, written to a file for the frame benchmarks (`--stats FILE`): each
// frame's time split into update (everything before drawing), the 3D view, the interface and
// presenting, and the pixels drawn again on the screen and in the 3D view's own picture, under
// the label the script gave the stretch it belongs to, with the resident memory at its end and the
// peak so far; then the time to the
// first drawn frame, the cost of one full-screen opaque copy on the same device, and the
// process's peak resident memory.
#include <chrono>
#include <fstream>
#include <string>

#include "engine/render/renderer.h"

namespace Mossbrick {

class FrameStats {
 public:
  FrameStats() = default;
  FrameStats(const FrameStats&) = delete;
  FrameStats& operator=(const FrameStats&) = delete;
  ~FrameStats();

  // False with `error` set when the file cannot be written. `start` is the moment the times of
  // the marks count from (the start of main).
  bool Open(const std::string& file, std::string* error,
            std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());
  bool IsOpen() const { return _out.is_open(); }

  // The label of the frames that follow (the script's "stats-mark"); "-" until one is given.
  static void Mark(const std::string& label);
  static const std::string& CurrentMark();

  // One frame's line; the first frame of a newly marked stretch also gets a line with the time
  // since the start ("# mark_ms:LABEL").
  void Record(long long frame, double stepMs, const Engine::Renderer::Stats& render);
  // The closing lines; `firstFrameMs` is the time from the start of main to the first presented
  // frame, `peakResidentKiB` the run's peak resident memory.
  void Finish(double firstFrameMs, double fullScreenCopyMs, long peakResidentKiB);

  // Peak resident memory of the process so far, in KiB.
  static long PeakResidentKiB();

 private:
  // Resident memory of the process now, in KiB (0 where it cannot be read). The statistics file
  // of the process stays open for the run: opening it again every frame cost more than the
  // frame it describes.
  long ResidentKiB();

  std::ofstream _out;
  std::chrono::steady_clock::time_point _start;
  std::string _lastLabel;
  int _statm = -1;
};

}  // namespace Mossbrick
