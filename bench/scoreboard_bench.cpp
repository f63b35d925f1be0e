// How long the scoreboard rebuild takes on large player files: the records of many
// games by a smaller crowd of players, in the player file's own text form.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "game/records.hpp"

namespace {

// `count` records by `count / 20` players (at least one), totals and dates at random.
std::vector<sj::PlayerRecord> MakeRecords(int64_t count) {
  std::mt19937 rng(1234);
  const int64_t players = std::max<int64_t>(1, count / 20);
  std::vector<sj::PlayerRecord> records(static_cast<size_t>(count));
  for (auto& r : records) {
    r.name = "Player " + std::to_string(rng() % players);
    r.total = static_cast<int32_t>(rng() % 200000) - 1000;
    r.date = "06-" + std::to_string(10 + rng() % 20) + "-2026";
  }
  return records;
}

// The rebuild from records already read.
void BM_ScoreboardText(benchmark::State& state) {
  const std::vector<sj::PlayerRecord> records = MakeRecords(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(sj::ScoreboardText(records));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ScoreboardText)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

// Reading the player file's text and rebuilding, as the game does after every game.
void BM_ParseAndRebuild(benchmark::State& state) {
  std::string text;
  for (const auto& r : MakeRecords(state.range(0))) {
    text += sj::PlayerRecordText(r.name, r.total, r.date);
  }
  for (auto _ : state) benchmark::DoNotOptimize(sj::ScoreboardText(sj::ParsePlayerRecords(text)));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseAndRebuild)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
