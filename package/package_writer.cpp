/*
 * Builds package streams from a bundle: a 13-byte header, compressed data and an optional 8-byte
 * trailer. EncodePackageStream takes one of three paths: a single raw LZMA1 stream, one Zstandard
 * frame, or a sliced package. In a sliced package, threads take slices in order under a shared
 * lock, compress each into memory and append them strictly in slice order. The index kept behind
 * the header is then overwritten with the slice lengths. Each path counts its bytes in `written`,
 * which the trailer records. EncodePackage runs the same code between an in-memory source and a
 * growing vector.
 */
#include "package_writer.h"

#include <lzma.h>

#include <algorithm>
#include <memory>

#include "concurrency.h"
#include "little_endian.h"
#include "sliced_package.h"
#include "zstd_package.h"
#include "zstd_writer.h"

namespace {

constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;

// The smallest dictionary size of the form 2^n or 2^n + 2^(n-1) that holds `size` bytes: other
// LZMA tools (xz among them) refuse a stream header with any other dictionary size.
std::uint32_t RoundedDictionarySize(std::uint64_t size) {
  std::uint32_t rounded = MIN_DICTIONARY_SIZE;
  while (rounded < size) {
    const std::uint32_t between = rounded + rounded / 2;
    // Example: 5000 bytes go 4096 to 6144. 10000 bytes go 4096, then 8192 because 6144 is too
    // small, then 12288.
    rounded = between >= size ? between : rounded * 2;
  }
  return rounded;
}

// The encoder's options for `size` bytes; false when the preset is refused.
bool EncoderOptions(std::uint64_t size, const PackageOptions& options, lzma_options_lzma& lzma) {
  lzma = lzma_options_lzma{};
  // lzma_lzma_preset returns true when it does not support the preset, so true is the refusal
  // here.
  if (lzma_lzma_preset(&lzma, options.preset | (options.extreme ? LZMA_PRESET_EXTREME : 0))) return false;
  if (options.dictionarySize != 0) {
    // An explicit size is taken as given, apart from being raised to the 4096-byte minimum; it is
    // never shrunk to fit the data.
    lzma.dict_size = std::max(options.dictionarySize, MIN_DICTIONARY_SIZE);
  } else if (size < lzma.dict_size) {
    // A window larger than the data buys nothing and costs the encoder memory.
    lzma.dict_size = std::min(lzma.dict_size, RoundedDictionarySize(size));
  }
  lzma.lc = options.properties.lc;
  lzma.lp = options.properties.lp;
  lzma.pb = options.properties.pb;
  lzma.ext_flags = options.endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  // The exact size lets the LZMA1EXT encoder end the stream right after the last byte, with the
  // end marker only when endMarker asks for it.
  lzma_set_ext_size(lzma, size);
  return true;
}

struct StreamEnder {
  void operator()(lzma_stream* stream) const { lzma_end(stream); }
};

// Hands `bytes` to `out`, counting them.
bool Put(ByteSink& out, const std::uint8_t* bytes, std::size_t count, std::uint64_t& written) {
  // The count rises even if the write is refused. A refusal fails the whole encode, so the count
  // is never used after it.
  written += count;
  return out.Write(bytes, count);
}

// Compresses what `bundle` gives, exactly `size` bytes, a chunk at a time; the chunking does not
// change the output.
bool Compress(const lzma_filter* filters, ByteSource& bundle, std::uint64_t size, const PackageOptions& options,
              ByteSink& out, std::uint64_t& written) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) {
    lzma_end(&stream);
    return false;
  }
  // From here on the guard ends the stream on every return; the failed start above ends it by
  // hand.
  std::unique_ptr<lzma_stream, StreamEnder> guard(&stream);
  std::vector<std::uint8_t> input(CHUNK_SIZE);
  std::vector<std::uint8_t> output(CHUNK_SIZE);
  std::uint64_t fed = 0;
  bool inputEnded = false;
  for (;;) {
    if (stream.avail_in == 0 && !inputEnded) {
      // Reads at most a chunk and never past `size`. Example: 2.5 MiB is read as 1 MiB, 1 MiB,
      // then 0.5 MiB.
      const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK_SIZE, size - fed));
      const std::size_t got = wanted == 0 ? 0 : bundle.Read(input.data(), wanted);
      if (got != wanted) return false;  // the bundle gave fewer bytes than it declared
      fed += got;
      stream.next_in = input.data();
      stream.avail_in = got;
      if (fed == size) {
        std::uint8_t extra = 0;
        // Probing for one byte past the declared size catches a bundle that is longer than it
        // said.
        if (bundle.Read(&extra, 1) != 0) return false;  // and more
        inputEnded = true;
      }
    }
    stream.next_out = output.data();
    stream.avail_out = output.size();
    // LZMA_FINISH is asked for only after the last input is handed over. Until LZMA_STREAM_END,
    // each pass drains up to one chunk of output.
    const lzma_ret ret = lzma_code(&stream, inputEnded ? LZMA_FINISH : LZMA_RUN);
    // total_in counts the bytes the encoder has consumed, which is what progress reports against
    // `size`.
    if (options.progress) options.progress(stream.total_in, size);
    const std::size_t made = output.size() - stream.avail_out;
    if (made > 0 && !Put(out, output.data(), made, written)) return false;
    if (ret == LZMA_STREAM_END) return true;
    if (ret != LZMA_OK) return false;
  }
}

class MemorySource : public ByteSource {
 public:
  MemorySource(const std::uint8_t* bytes, std::size_t size) : at_(bytes), end_(bytes + size) {}
  std::size_t Read(std::uint8_t* buffer, std::size_t capacity) override {
    // Hands out no more than what is left, so the source ends with 0 once exhausted.
    const std::size_t count = std::min<std::size_t>(capacity, static_cast<std::size_t>(end_ - at_));
    std::copy(at_, at_ + count, buffer);
    at_ += count;
    return count;
  }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

class VectorSink : public PackageOutput {
 public:
  bool Write(const std::uint8_t* bytes, std::size_t count) override {
    bytes_.insert(bytes_.end(), bytes, bytes + count);
    return true;
  }
  bool WriteAt(std::uint64_t at, const std::uint8_t* bytes, std::size_t count) override {
    // Only bytes already written may be overwritten. Comparing with size minus `at` avoids
    // overflow in `at + count`.
    if (at > bytes_.size() || count > bytes_.size() - at) return false;
    std::copy(bytes, bytes + count, bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

bool PutHeader(const PackageHeader& header, ByteSink& out, std::uint64_t& written) {
  std::uint8_t headerBytes[PACKAGE_HEADER_SIZE];
  SerializePackageHeader(header, headerBytes);
  return Put(out, headerBytes, sizeof headerBytes, written);
}

bool PutTrailer(const PackageOptions& options, ByteSink& out, std::uint64_t& written) {
  if (!options.trailer) return true;
  // The trailer stores the byte count before it in 4 bytes, so a longer stream cannot be
  // described.
  if (written > UINT32_MAX) return false;
  std::vector<std::uint8_t> trailer;
  AppendU32(trailer, 0);
  AppendU32(trailer, static_cast<std::uint32_t>(written));
  return Put(out, trailer.data(), trailer.size(), written);
}

bool EncodeOneStream(ByteSource& bundle, std::uint64_t size, const PackageOptions& options, PackageOutput& out) {
  lzma_options_lzma lzma;
  if (!EncoderOptions(size, options, lzma)) return false;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
  PackageHeader header;
  header.properties = PackProperties(options.properties);
  header.dictionarySize = lzma.dict_size;
  header.uncompressedSize = size;
  std::uint64_t written = 0;
  return PutHeader(header, out, written) && Compress(filters, bundle, size, options, out, written) &&
         PutTrailer(options, out, written);
}

bool EncodeZstdStream(ByteSource& bundle, std::uint64_t size, const PackageOptions& options, PackageOutput& out) {
  PackageHeader header;
  header.properties = ZSTD_PACKAGE_MARK;
  // The header's dictionary field holds the Zstandard window, 2 to the chosen log.
  header.dictionarySize = std::uint32_t{1} << ZstdWindowLog(size, options);
  header.uncompressedSize = size;
  std::uint64_t written = 0;
  return PutHeader(header, out, written) && CompressZstd(bundle, size, options, out, written) &&
         PutTrailer(options, out, written);
}

// The work of compressing a sliced package: the slices are read from the bundle in order, each by
// the thread that compresses it, and written in order.
struct SliceWork {
  ByteSource& bundle;
  const std::uint64_t size;
  const PackageOptions& options;
  PackageOutput& out;
  const std::uint32_t sliceCount;
  // One compressed length per slice, filled at index k when slice k is written; they go into the
  // index at the end.
  std::vector<std::uint32_t> lengths;
  Lock lock;
  Condition changed;
  // Both counters are changed only under `lock`. Slices are read and written in increasing order
  // of these values.
  std::uint32_t nextToRead = 0;
  std::uint32_t nextToWrite = 0;
  std::uint64_t written = 0;
  std::uint64_t compressed = 0;  // bundle bytes compressed so far, for the progress
  bool failed = false;

  SliceWork(ByteSource& b, std::uint64_t s, const PackageOptions& o, PackageOutput& p)
      : bundle(b), size(s), options(o), out(p), sliceCount(SliceCountFor(s, o.sliceSize)), lengths(sliceCount) {}

  std::size_t SliceBytes(std::uint32_t k) const {
    // Example: 10 MiB in 4 MiB slices gives 3 slices of 4, 4 and 10 − 8 = 2 MiB.
    return k + 1 < sliceCount ? options.sliceSize : static_cast<std::size_t>(size - std::uint64_t{options.sliceSize} * k);
  }

  void Fail() {
    failed = true;
    // Waking everyone lets threads that wait for their write turn see the failure and stop.
    changed.WakeAll();
  }
};

// Reads the next slice into `input`, under the work's lock; false when none is left or it fails.
bool ReadNextSlice(SliceWork& work, std::vector<std::uint8_t>& input, std::uint32_t& k) {
  // The caller holds the lock. Reading under it keeps the sequential bundle's slices in order,
  // each going to the thread that took its number.
  if (work.failed || work.nextToRead == work.sliceCount) return false;
  k = work.nextToRead++;
  input.resize(work.SliceBytes(k));
  std::size_t got = 0;
  while (got < input.size()) {
    const std::size_t more = work.bundle.Read(input.data() + got, input.size() - got);
    if (more == 0) break;
    got += more;
  }
  std::uint8_t extra = 0;
  const bool last = k + 1 == work.sliceCount;
  // Only the last slice probes one byte further, to find a bundle longer than declared.
  if (got != input.size() || (last && work.bundle.Read(&extra, 1) != 0)) {
    work.Fail();  // the bundle gave fewer bytes than it declared, or more
    return false;
  }
  return true;
}

// Compresses one slice into `output`, telling the work's progress.
bool CompressSlice(SliceWork& work, const std::vector<std::uint8_t>& input, VectorSink& output) {
  lzma_options_lzma lzma;
  if (!EncoderOptions(input.size(), work.options, lzma)) return false;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
  PackageOptions told = work.options;
  std::uint64_t toldDone = 0;
  // Compress reports a running total for this slice alone. The change since the last report is
  // added to the shared count under the lock. Example: reports of 1 then 3 MiB add 1 and then 2
  // MiB.
  told.progress = [&](std::uint64_t done, std::uint64_t) {
    Locked locked(work.lock);
    work.compressed += done - toldDone;
    toldDone = done;
    if (work.options.progress) work.options.progress(work.compressed, work.size);
  };
  MemorySource source(input.data(), input.size());
  std::uint64_t made = 0;
  // Slice lengths are stored as 32-bit values in the index.
  return Compress(filters, source, input.size(), told, output, made) && made <= UINT32_MAX;
}

// A thread of the work: reads, compresses and writes slices until none is left or the work fails.
void CompressSlices(void* context) {
  auto& work = *static_cast<SliceWork*>(context);
  std::vector<std::uint8_t> input;
  for (;;) {
    std::uint32_t k = 0;
    {
      Locked locked(work.lock);
      if (!ReadNextSlice(work, input, k)) return;
    }
    VectorSink output;
    // Compression runs outside the lock, which is what lets the threads work side by side.
    const bool compressed = CompressSlice(work, input, output);
    Locked locked(work.lock);
    while (!work.failed && work.nextToWrite != k) work.changed.Wait(work.lock);
    if (work.failed) return;
    const std::vector<std::uint8_t>& bytes = output.Bytes();
    // A failed compression is reported only once this slice's turn comes, after the slices before
    // it.
    if (!compressed || !Put(work.out, bytes.data(), bytes.size(), work.written)) {
      work.Fail();
      return;
    }
    work.lengths[k] = static_cast<std::uint32_t>(bytes.size());
    ++work.nextToWrite;
    work.changed.WakeAll();
  }
}

bool EncodeSlices(ByteSource& bundle, std::uint64_t size, const PackageOptions& options, PackageOutput& out) {
  lzma_options_lzma lzma;
  // The header's dictionary is that of a full slice, or of the whole bundle when it is smaller.
  if (options.sliceSize < MIN_SLICE_SIZE || !EncoderOptions(std::min<std::uint64_t>(size, options.sliceSize), options, lzma))
    return false;
  SliceWork work(bundle, size, options, out);
  PackageHeader header;
  header.properties = SLICED_PACKAGE_MARK;
  header.dictionarySize = lzma.dict_size;
  header.uncompressedSize = size;
  // The index's place is kept; its lengths are known once the slices are written.
  std::vector<std::uint8_t> index(SliceIndexSize(work.sliceCount));
  if (!PutHeader(header, out, work.written) || !Put(out, index.data(), index.size(), work.written)) return false;

  const unsigned threads = SliceEncodingThreads(size, options);
  // The calling thread is one of the workers, so one thread fewer is started.
  std::vector<Thread> helpers(threads - 1);
  for (Thread& helper : helpers) helper.Start(CompressSlices, &work);
  CompressSlices(&work);
  for (Thread& helper : helpers) helper.Join();
  // With no failure, every slice must also have been written before the index is trusted.
  if (work.failed || work.nextToWrite != work.sliceCount) return false;

  SerializeSliceIndex(PackProperties(options.properties), options.sliceSize, work.lengths.data(), work.sliceCount,
                      index.data());
  return PutTrailer(options, out, work.written) && out.WriteAt(SLICE_INDEX_START, index.data(), index.size());
}

}  // namespace

bool EncodePackageStream(ByteSource& bundle, std::uint64_t size, const PackageOptions& options, PackageOutput& out) {
  // Bundles longer than UINT32_MAX bytes are refused on every path.
  if (size > UINT32_MAX) return false;
  // A Zstandard package is one frame: its decoder outruns the writing of the files it gives.
  if (options.codec == PackageCodec::Zstd) return options.sliceSize == 0 && EncodeZstdStream(bundle, size, options, out);
  return options.sliceSize == 0 ? EncodeOneStream(bundle, size, options, out) : EncodeSlices(bundle, size, options, out);
}

unsigned SliceEncodingThreads(std::uint64_t size, const PackageOptions& options) {
  if (options.sliceSize == 0) return 1;
  const std::uint64_t slice = std::min<std::uint64_t>(size, options.sliceSize);
  // Each thread holds an encoder plus one slice of input and up to one slice of output. Example:
  // 700 MiB of encoder and 64 MiB slices need 828 MiB.
  const std::uint64_t perThread = EncoderMemoryNeed(slice, options) + 2 * slice;
  constexpr std::uint64_t budget32 = std::uint64_t{1536} << 20;
  std::uint64_t budget = AvailableMemory() / 2;
  // An unknown amount of free memory falls back to 1.5 GiB, as does a larger half in a 32-bit
  // process. Example: 8 GiB free gives 4 GiB, and 4096 / 828 allows 4 threads.
  if (budget == 0 || (sizeof(void*) == 4 && budget > budget32)) budget = budget32;
  std::uint64_t threads = std::min<std::uint64_t>(options.threads, SliceCountFor(size, options.sliceSize));
  // Refused options give a need of 0, and then memory sets no limit.
  if (perThread != 0) threads = std::min<std::uint64_t>(threads, budget / perThread);
  return threads > 1 ? static_cast<unsigned>(threads) : 1;
}

std::uint64_t EncoderMemoryNeed(std::uint64_t size, const PackageOptions& options) {
  lzma_options_lzma lzma;
  if (!EncoderOptions(size, options, lzma)) return 0;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
  const std::uint64_t need = lzma_raw_encoder_memusage(filters);
  // liblzma returns UINT64_MAX for options it does not support.
  return need == UINT64_MAX ? 0 : need;
}

std::vector<std::uint8_t> EncodePackage(const std::uint8_t* bundle, std::size_t size, const PackageOptions& options) {
  MemorySource source(bundle, size);
  VectorSink sink;
  // A failure discards whatever reached the sink and returns an empty vector.
  if (!EncodePackageStream(source, size, options, sink)) return {};
  return std::move(sink.Bytes());
}
