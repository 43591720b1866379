/*
 * Writes a tab-separated line for each recorded frame and closes the file with summary lines that
 * start with "#". Open comes first and writes the column names, Record follows once per frame, and
 * Finish ends the file. The current label is shared by the whole process, so it can be set without
 * access to the recorder; Record notices a change by comparing it with the last label it wrote.
 */
#include "app/frame_stats.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include <fstream>
#include <iomanip>

#include "engine/platform/image_io.h"

namespace Mossbrick {

namespace {
std::string& Label() {
  static std::string label(1, '-');
  return label;
}
}  // namespace

// Resets the shared label as well, so a mark set before this call is lost. If the statm file
// cannot be opened the run still goes on, with 0 in the rss_kib column.
bool FrameStats::Open(const std::string& file, std::string* error, std::chrono::steady_clock::time_point start) {
  _start = start;
  _lastLabel.assign(1, '-');
  _out.open(file, std::ios::out | std::ios::trunc);
  if (!_out) {
    if (error) *error = "cannot write the stats file " + file;
    return false;
  }
  _out << "frame\tlabel\ttotal_ms\tupdate_ms\tview_ms\tinterface_ms\tpresent_ms\tpeak_rss_kib\tredrawn_px\tview_redrawn_px\trss_kib\tview_faces\tview_kept\tview_patch_faces\n";
  Label().assign(1, '-');
  if (_statm < 0) _statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  return true;
}

FrameStats::~FrameStats() {
  if (_statm >= 0) close(_statm);
}

void FrameStats::Mark(const std::string& label) {
  if (label.empty())
    Label().assign(1, '-');
  else
    Label().assign(label);
}
const std::string& FrameStats::CurrentMark() { return Label(); }

void FrameStats::Record(long long frame, double stepMs, const Engine::Renderer::Stats& r) {
  if (!_out) return;
  // Changes are seen once per frame: of two marks set between frames, the later one counts. Going
  // back to "-" writes no mark line but is remembered, so "load", "-", "load" gives two.
  if (Label() != _lastLabel) {
    _lastLabel = Label();
    if (_lastLabel != "-")
      _out << "# mark_ms:" << _lastLabel << '\t' << std::fixed << std::setprecision(3)
           << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - _start).count() << '\n';
  }
  // Update is what remains: a 10 ms step with 3, 2 and 1 ms of drawing leaves 4. The floor of zero
  // covers drawing times that add up to more than the step.
  const double drawn = r.viewMs + r.interfaceMs + r.presentMs;
  _out << frame << '\t' << Label() << std::fixed << std::setprecision(3) << '\t' << stepMs << '\t'
       << std::max(0.0, stepMs - drawn) << '\t' << r.viewMs << '\t' << r.interfaceMs << '\t' << r.presentMs << '\t'
       << PeakResidentKiB() << '\t' << r.redrawnPixels << '\t' << r.viewRedrawnPixels << '\t' << ResidentKiB()
       << '\t' << r.drawCalls << '\t' << (r.viewFromKeptOrder ? 1 : 0) << '\t' << r.viewPatchFaces << '\n';
}

void FrameStats::Finish(double firstFrameMs, double fullScreenCopyMs, long peakResidentKiB) {
  if (!_out) return;
  _out << std::fixed << std::setprecision(3) << "# first_frame_ms\t" << firstFrameMs << '\n'
       << "# full_screen_copy_ms\t" << fullScreenCopyMs << '\n'
       << "# peak_rss_kib\t" << peakResidentKiB << '\n'
       << "# pictures_from_run_copies\t" << Engine::ImageIO::RunCopiesRead() << '\n';
  _out.close();
}

long FrameStats::ResidentKiB() {
  // The second number of statm is the resident size in pages; the file is made afresh on every
  // read from its start.
  if (_statm < 0) return 0;
  char text[128];
  // One byte is kept free for the terminator that sscanf needs.
  const ssize_t got = pread(_statm, text, sizeof text - 1, 0);
  if (got <= 0) return 0;
  text[got] = '\0';
  long size = 0, resident = 0;
  if (std::sscanf(text, "%ld %ld", &size, &resident) != 2) return 0;
  // With 4096-byte pages the factor is 4, so 25000 pages give 100000 KiB.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long FrameStats::PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports this in KiB, as a high-water mark that does not fall when memory is released.
  return usage.ru_maxrss;
}

}  // namespace Mossbrick
