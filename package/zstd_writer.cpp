/*
 * Compresses a bundle into one Zstandard frame for a package. ZstdWindowLog picks the window from
 * the bundle's size, and ZstdEncodingThreads picks the worker count from that window's tables, the
 * part count and the memory budget. Configure applies both, with the level, long matches, checksum
 * and pledged size, to one context. CompressZstd then feeds that context 1 MiB chunks, ends the
 * frame with the last one and hands every piece of output to the sink as it comes.
 */
#include "zstd_writer.h"

#define ZSTD_STATIC_LINKING_ONLY  // the encoder's memory, estimated
#include <zstd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "concurrency.h"
#include "zstd_package.h"

namespace {

constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;
constexpr unsigned MIN_WINDOW_LOG = 10;
// The workers compress parts of this size, each seeing the last 16 MiB of the part before (an
// eighth of the largest window): parts of the default, four windows, would leave one worker busy
// below 512 MiB.
constexpr int JOB_SIZE = 32 << 20;
// Each step below 9 halves the overlap, so 6 is an eighth of the window.
constexpr int OVERLAP_LOG = 6;

struct ContextFreer {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

bool Set(ZSTD_CCtx* context, ZSTD_cParameter parameter, int value) {
  return !ZSTD_isError(ZSTD_CCtx_setParameter(context, parameter, value));
}

// Stops at the first setting the library refuses. The pledged size puts the exact size in the
// frame header, which DecodeZstd requires.
bool Configure(ZSTD_CCtx* context, std::uint64_t size, const PackageOptions& options) {
  return Set(context, ZSTD_c_compressionLevel, options.zstdLevel) &&
         Set(context, ZSTD_c_windowLog, static_cast<int>(ZstdWindowLog(size, options))) &&
         Set(context, ZSTD_c_enableLongDistanceMatching, 1) && Set(context, ZSTD_c_checksumFlag, 1) &&
         Set(context, ZSTD_c_contentSizeFlag, 1) &&
         Set(context, ZSTD_c_nbWorkers, static_cast<int>(ZstdEncodingThreads(size, options))) &&
         Set(context, ZSTD_c_jobSize, JOB_SIZE) && Set(context, ZSTD_c_overlapLog, OVERLAP_LOG) &&
         !ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(context, size));
}

}  // namespace

// Grows the log until the window holds the bundle or reaches the cap. Example: 5000 bytes gives 13
// (8192), a cap of 12 gives 12, and 0 bytes gives 10.
unsigned ZstdWindowLog(std::uint64_t size, const PackageOptions& options) {
  const unsigned most = options.zstdWindowLog != 0 ? std::min(options.zstdWindowLog, MAX_ZSTD_WINDOW_LOG) : MAX_ZSTD_WINDOW_LOG;
  unsigned log = MIN_WINDOW_LOG;
  while (log < most && (std::uint64_t{1} << log) < size) ++log;
  return log;
}

unsigned ZstdEncodingThreads(std::uint64_t size, const PackageOptions& options) {
  ZSTD_CCtx_params* params = ZSTD_createCCtxParams();
  std::size_t tables = 0;
  if (params != nullptr && !ZSTD_isError(ZSTD_CCtxParams_init(params, options.zstdLevel)) &&
      !ZSTD_isError(ZSTD_CCtxParams_setParameter(params, ZSTD_c_windowLog, static_cast<int>(ZstdWindowLog(size, options))))) {
    tables = ZSTD_estimateCCtxSize_usingCCtxParams(params);
  }
  ZSTD_freeCCtxParams(params);
  // The library's estimate divides by zero with long matches asked for: their tables, an eighth of
  // the window's entries at most, are counted beside it.
  const std::uint64_t longMatchTables = std::uint64_t{1} << (ZstdWindowLog(size, options) - 3);
  const std::uint64_t perWorker = (ZSTD_isError(tables) ? 0 : tables) + longMatchTables + 2 * std::uint64_t{JOB_SIZE};
  constexpr std::uint64_t budget32 = std::uint64_t{1536} << 20;
  std::uint64_t budget = AvailableMemory() / 2;
  // An unknown amount of free memory (0) falls back to the 32-bit budget.
  if (budget == 0 || (sizeof(void*) == 4 && budget > budget32)) budget = budget32;
  const std::uint64_t parts = (size + JOB_SIZE - 1) / JOB_SIZE;
  // When the budget holds no whole worker, or parts is 0, this gives 1. Example: 100 MiB gives 4
  // parts, so at most 4 workers.
  const std::uint64_t threads = std::min({std::uint64_t{std::max(1u, options.threads)}, parts, budget / perWorker});
  return threads > 1 ? static_cast<unsigned>(threads) : 1;
}

bool CompressZstd(ByteSource& bundle, std::uint64_t size, const PackageOptions& options, ByteSink& out,
                  std::uint64_t& written) {
  std::unique_ptr<ZSTD_CCtx, ContextFreer> context(ZSTD_createCCtx());
  if (!context || !Configure(context.get(), size, options)) return false;
  std::vector<std::uint8_t> input(CHUNK_SIZE);
  std::vector<std::uint8_t> output(ZSTD_CStreamOutSize());
  std::uint64_t fed = 0;
  for (;;) {
    // Only an empty bundle makes wanted 0: no read is made, last is set at once and the frame is
    // ended empty.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK_SIZE, size - fed));
    const std::size_t got = wanted == 0 ? 0 : bundle.Read(input.data(), wanted);
    if (got != wanted) return false;  // the bundle gave fewer bytes than it declared
    fed += got;
    const bool last = fed == size;
    if (last) {
      std::uint8_t extra = 0;
      // Reads one extra byte to catch a bundle longer than declared.
      if (bundle.Read(&extra, 1) != 0) return false;  // and more
    }
    ZSTD_inBuffer in{input.data(), got, 0};
    const ZSTD_EndDirective directive = last ? ZSTD_e_end : ZSTD_e_continue;
    for (;;) {
      ZSTD_outBuffer made{output.data(), output.size(), 0};
      const std::size_t left = ZSTD_compressStream2(context.get(), &made, &in, directive);
      if (ZSTD_isError(left)) return false;
      written += made.pos;
      if (made.pos > 0 && !out.Write(output.data(), made.pos)) return false;
      // Reports the bytes the encoder has taken: what was fed minus what is still left in the
      // chunk.
      if (options.progress) options.progress(fed - (in.size - in.pos), size);
      // On the end directive the loop runs until the whole frame is flushed (left is 0). Otherwise
      // it runs only until the chunk is taken, since the encoder may keep data back.
      if (last ? left == 0 : in.pos == in.size) break;
    }
    if (last) return true;
  }
}
