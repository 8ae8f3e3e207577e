// bench_reference: writes the benchmark's reference bundle as files, shaped like a real installer's:
// 42 entries, the fourth the setup program, names of 8 to 28 characters, two empty entries, sizes
// up to about 11 MB, about 27 MB in all.
//
//   bench_reference OUTPUT_FOLDER [SOURCE_FOLDER] [SETUP_PROGRAM]
//
// The entries are filled, in order, from the bytes of the files in SOURCE_FOLDER (by default the
// Windows DLLs that Debian's wine64 installs) read one after the other in name order, so the same
// source folder always gives the same files. SETUP_PROGRAM, when given, is the fourth entry's data
// in place of its share of the source bytes. The entry names, in bundle order, go to standard
// output, one a line.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct ReferenceEntry {
  const char* name;
  std::uint64_t size;
};

constexpr ReferenceEntry REFERENCE_ENTRIES[] = {
    {"license.rtf", 61'440},
    {"readme_first.txt", 18'211},
    {"setup_strings.dat", 402'117},
    {"setup.exe", 1'342'976},
    {"engine_core.dll", 11'010'048},
    {"engine_render.dll", 2'359'296},
    {"engine_audio.dll", 1'835'008},
    {"data_pack_01.bin", 2'621'440},
    {"data_pack_02.bin", 1'048'576},
    {"data_pack_03.bin", 786'432},
    {"localization_en-US.pak", 344'064},
    {"localization_de-DE.pak", 351'232},
    {"localization_fr-FR.pak", 349'184},
    {"localization_ja-JP.pak", 412'672},
    {"localization_zh-CN.pak", 398'336},
    {"updater_service.exe", 655'360},
    {"crash_reporter.exe", 303'104},
    {"msvc_runtime_part1.dll", 425'984},
    {"msvc_runtime_part2.dll", 143'360},
    {"shader_cache_seed.bin", 262'144},
    {"fonts_ui.ttc", 196'608},
    {"icons_large.res", 131'072},
    {"icons_small.res", 32'768},
    {"manifest.xml", 4'211},
    {"install_layout.ini", 2'048},
    {"empty_marker.flg", 0},
    {"uninstall_helper.exe", 229'376},
    {"registry_defaults.reg", 8'192},
    {"eula_de.rtf", 59'392},
    {"eula_fr.rtf", 60'416},
    {"eula.rtf", 71'680},
    {"plugins_default.dll", 372'736},
    {"plugins_network_support2.dll", 290'816},
    {"telemetry_opt_out.cfg", 0},
    {"help_contents.chm", 184'320},
    {"sample_project.zip", 98'304},
    {"qt_platform_windows.dll", 221'184},
    {"codec_video.dll", 94'208},
    {"codec_audio.dll", 88'064},
    {"settings_template.json", 3'584},
    {"third_party_notices.txt", 41'984},
    {"version_info.dat", 1'024},
};

constexpr std::size_t SETUP_INDEX = 3;
constexpr const char* DEFAULT_SOURCE = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";

// The source files' bytes as one stream, file after file in name order.
class SourceStream {
 public:
  explicit SourceStream(const fs::path& folder) {
    for (const auto& item : fs::directory_iterator(folder))
      if (item.is_regular_file()) files_.push_back(item.path());
    std::sort(files_.begin(), files_.end());
  }

  bool Read(char* bytes, std::uint64_t count) {
    while (count > 0) {
      if (!current_.is_open() || current_.peek() == std::char_traits<char>::eof()) {
        if (next_ == files_.size()) return false;
        current_ = std::ifstream(files_[next_++], std::ios::binary);
        continue;
      }
      current_.read(bytes, static_cast<std::streamsize>(count));
      const auto got = static_cast<std::uint64_t>(current_.gcount());
      bytes += got;
      count -= got;
      current_.clear();
    }
    return true;
  }

 private:
  std::vector<fs::path> files_;
  std::size_t next_ = 0;
  std::ifstream current_;
};

std::vector<char> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWhole(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fputs("usage: bench_reference OUTPUT_FOLDER [SOURCE_FOLDER] [SETUP_PROGRAM]\n", stderr);
    return 2;
  }
  const fs::path output = argv[1];
  SourceStream source(argc > 2 ? argv[2] : DEFAULT_SOURCE);
  fs::create_directories(output);

  for (std::size_t i = 0; i < std::size(REFERENCE_ENTRIES); ++i) {
    const ReferenceEntry& entry = REFERENCE_ENTRIES[i];
    std::vector<char> bytes;
    if (i == SETUP_INDEX && argc > 3) {
      bytes = ReadWhole(argv[3]);
    } else {
      bytes.resize(entry.size);
      if (!source.Read(bytes.data(), entry.size)) {
        std::fputs("bench_reference: the source folder holds too few bytes\n", stderr);
        return 3;
      }
    }
    if (!WriteWhole(output / entry.name, bytes)) {
      std::fprintf(stderr, "bench_reference: cannot write %s\n", entry.name);
      return 4;
    }
    std::cout << entry.name << '\n';
  }
  return 0;
}
