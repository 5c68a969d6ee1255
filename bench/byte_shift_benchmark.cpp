#include <benchmark/benchmark.h>

#include "transform/byte_shift.h"
#include "transform/password_shift.h"
#include "ui/bytes.h"

namespace {

void BM_ShiftBytes(benchmark::State& state) {
  byteshift::Bytes buffer(static_cast<std::size_t>(state.range(0)), 0x5a);
  for (auto _ : state) {
    byteshift::shiftBytes(buffer, byteshift::ShiftDirection::Encrypt, 3);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShiftBytes)->Range(4 << 10, 64 << 20);

void BM_PasswordShift(benchmark::State& state) {
  const std::string password = "密码password€😀";
  for (auto _ : state) {
    benchmark::DoNotOptimize(byteshift::passwordShift(password));
  }
}
BENCHMARK(BM_PasswordShift);

}  // namespace

BENCHMARK_MAIN();
