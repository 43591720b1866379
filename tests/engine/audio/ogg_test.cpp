// Round trip through a real Ogg Vorbis file: encoded here with libvorbisenc (the package that
// ships the decoder ships the encoder too), decoded by the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vorbis/vorbisenc.h>

#include "engine/audio/audio_clip.h"

namespace {

void WriteSineOgg(const std::filesystem::path& file, int rate, int channels, float seconds, float hz) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  ASSERT_EQ(vorbis_encode_init_vbr(&vi, channels, rate, 0.4f), 0);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  std::ofstream out(file, std::ios::binary);
  ogg_page og;
  ogg_packet op;
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  while (ogg_stream_flush(&os, &og)) {
    out.write(reinterpret_cast<char*>(og.header), og.header_len);
    out.write(reinterpret_cast<char*>(og.body), og.body_len);
  }
  const int frames = static_cast<int>(rate * seconds);
  const int chunk = 1024;
  bool eos = false;
  for (int done = 0; !eos;) {
    const int n = std::min(chunk, frames - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&vd, n);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buffer[c][i] = 0.5f * std::sin(2.0f * 3.14159265f * hz * static_cast<float>(done + i) / static_cast<float>(rate));
      vorbis_analysis_wrote(&vd, n);
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (!eos && ogg_stream_pageout(&os, &og)) {
          out.write(reinterpret_cast<char*>(og.header), og.header_len);
          out.write(reinterpret_cast<char*>(og.body), og.body_len);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
}

TEST(OggClips, DecodeWhatWasEncodedAndRefuseBrokenFiles) {
  const auto dir = std::filesystem::temp_directory_path() / ("mb_ogg_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto file = dir / "tone.ogg";
  WriteSineOgg(file, 22050, 2, 0.5f, 440.0f);
  auto clip = Engine::DecodeOgg(file.string());
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->Channels(), 2);
  EXPECT_EQ(clip->Frequency(), 22050);
  EXPECT_NEAR(clip->Length(), 0.5f, 0.01f);
  // The tone comes back at about the level it went in (root mean square of 0.5 sin = 0.354).
  double sum = 0;
  for (float s : clip->Data()) sum += static_cast<double>(s) * s;
  EXPECT_NEAR(std::sqrt(sum / static_cast<double>(clip->Data().size())), 0.354, 0.03);

  // A truncated file and a file that is not Ogg are errors, not crashes.
  const auto size = std::filesystem::file_size(file);
  std::filesystem::resize_file(file, size / 3);
  const auto garbage = dir / "garbage.ogg";
  std::ofstream(garbage) << "this is not an ogg file";
  EXPECT_THROW(Engine::DecodeOgg(garbage.string()), std::runtime_error);
  try {
    auto partial = Engine::DecodeOgg(file.string());
    // A stream cut in the middle may decode what it has, never more than was written.
    if (partial) {
      EXPECT_LT(partial->Length(), 0.5f);
    }
  } catch (const std::runtime_error&) {
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
