#include <benchmark/benchmark.h>

#include <cstring>

#include "files/chunk_buffer.h"
#include "transform/byte_shift.h"
#include "transform/password_shift.h"

namespace {

using byteshift::ChunkBuffer;

// The shift and its baseline both run on buffers aligned as the rewrite's
// own chunk buffer is; a buffer that starts inside a cache line makes the
// shift look up to twice as slow as it is in the program.
void fill(const ChunkBuffer& buffer) {
  std::memset(buffer.span().data(), 0x5a, buffer.span().size());
}

void BM_ShiftBytes(benchmark::State& state) {
  const ChunkBuffer buffer(static_cast<std::size_t>(state.range(0)));
  fill(buffer);
  for (auto _ : state) {
    byteshift::shiftBytes(buffer.span(), byteshift::ShiftDirection::Encrypt, 3);
    benchmark::DoNotOptimize(buffer.span().data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShiftBytes)->RangeMultiplier(4)->Range(4 << 10, 64 << 20);

// Reads and writes as many bytes as the in-place shift does.
void BM_Memcpy(benchmark::State& state) {
  const ChunkBuffer from(static_cast<std::size_t>(state.range(0)));
  const ChunkBuffer to(static_cast<std::size_t>(state.range(0)));
  fill(from);
  fill(to);
  for (auto _ : state) {
    std::memcpy(to.span().data(), from.span().data(), to.span().size());
    benchmark::DoNotOptimize(to.span().data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Memcpy)->RangeMultiplier(4)->Range(4 << 10, 64 << 20);

void BM_PasswordShift(benchmark::State& state) {
  const std::string password = "密码password€😀";
  for (auto _ : state) {
    benchmark::DoNotOptimize(byteshift::passwordShift(password));
  }
}
BENCHMARK(BM_PasswordShift);

}  // namespace
