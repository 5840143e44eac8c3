// Loading a 10000 by 10000 8-bit gray scan as JPEG 2000 against OpenJPEG's own decode of the same
// file into its image buffers (what opj_decompress does before it writes its output), side by
// side, both on every hardware thread. Two files: one made of a single tile (our reader decodes
// it a band at a time) and one of 1024 by 1024 tiles (decoded tile by tile).
// The files are written on first use into FCP_BENCH_IMAGES (default /tmp/fcp-bench) by
// opj_compress (libopenjp2-tools), lossless with its default settings.
#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "BenchScan.h"
#include "KavroGraph.h"

namespace {

// The scan as JPEG 2000, made by opj_compress with Options from a PGM written beside it.
std::string Jp2File(const std::string& Name, const std::string& Options) {
  const std::string File = BenchImage(Name);
  if (Exists(File)) return File;
  const std::string Pgm = BenchImage("scan10000.pgm");
  if (!Exists(Pgm)) {
    const std::unique_ptr<FILE, int (*)(FILE*)> Out(std::fopen(Pgm.c_str(), "wb"), std::fclose);
    std::fprintf(Out.get(), "P5\n%u %u\n255\n", kSide, kSide);
    std::string Row(kSide, '\0');
    for (uint32_t Y = 0; Y < kSide; ++Y) {
      for (uint32_t X = 0; X < kSide; ++X) Row[X] = static_cast<char>(ScanLevel(X, Y));
      std::fwrite(Row.data(), 1, Row.size(), Out.get());
    }
  }
  const std::string Command =
      "opj_compress -i '" + Pgm + "' -o '" + File + "' " + Options + " >/dev/null";
  if (std::system(Command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", Command.c_str());
  return File;
}

std::string SingleTileFile() {
  return Jp2File("scan10000.jp2", "");
}

std::string TiledFile() {
  return Jp2File("scan10000-tiled.jp2", "-t 1024,1024");
}

void LoadWithOurReader(benchmark::State& State, const std::string& Name) {
  for (auto _ : State) {
    TBitmap Bitmap;
    LoadImageFile(Name, Bitmap);
    benchmark::DoNotOptimize(Bitmap.ScanLine(0));
  }
}

void DropMessage(const char*, void*) {}

// OpenJPEG's whole-image decode, as opj_decompress runs it.
void DecodeWithOpenJpeg(benchmark::State& State, const std::string& Name) {
  for (auto _ : State) {
    opj_stream_t* Stream = opj_stream_create_default_file_stream(Name.c_str(), OPJ_TRUE);
    opj_codec_t* Codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_set_error_handler(Codec, DropMessage, nullptr);
    opj_set_warning_handler(Codec, DropMessage, nullptr);
    opj_set_info_handler(Codec, DropMessage, nullptr);
    opj_dparameters_t Parameters;
    opj_set_default_decoder_parameters(&Parameters);
    opj_setup_decoder(Codec, &Parameters);
    opj_codec_set_threads(Codec, static_cast<int>(std::thread::hardware_concurrency()));
    opj_image_t* Image = nullptr;
    if (!opj_read_header(Stream, Codec, &Image) || !opj_decode(Codec, Stream, Image) ||
        !opj_end_decompress(Codec, Stream))
      State.SkipWithError("OpenJPEG cannot decode the file");
    benchmark::DoNotOptimize(Image->comps[0].data);
    opj_image_destroy(Image);
    opj_destroy_codec(Codec);
    opj_stream_destroy(Stream);
  }
}

void BM_LoadJp2SingleTile(benchmark::State& State) {
  LoadWithOurReader(State, SingleTileFile());
}
void BM_OpenJpegDecodeSingleTile(benchmark::State& State) {
  DecodeWithOpenJpeg(State, SingleTileFile());
}
void BM_LoadJp2Tiled(benchmark::State& State) {
  LoadWithOurReader(State, TiledFile());
}
void BM_OpenJpegDecodeTiled(benchmark::State& State) {
  DecodeWithOpenJpeg(State, TiledFile());
}

// Each of our loads runs next to OpenJPEG's decode of the same file.
BENCHMARK(BM_LoadJp2SingleTile)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_OpenJpegDecodeSingleTile)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(BM_LoadJp2Tiled)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_OpenJpegDecodeTiled)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
