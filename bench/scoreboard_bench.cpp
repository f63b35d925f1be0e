// How long the scoreboard rebuild takes on large player files: the records of many
// games by a smaller crowd of players, in the player file's own text form.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "game/player_index.hpp"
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

// The player file's text of `count` records.
std::string PlayerFileText(int64_t count) {
  std::string text;
  for (const auto& r : MakeRecords(count)) text += sj::PlayerRecordText(r.name, r.total, r.date);
  return text;
}

sj::PlayerIndex IndexOf(std::string_view text) {
  sj::PlayerIndexBuilder builder;
  for (size_t at = 0; at < text.size(); at += 65536) builder.Feed(text.substr(at, 65536));
  return builder.Finish();
}

// The index made from the whole file read in 64 KB pieces: a start without an index.
void BM_BuildIndex(benchmark::State& state) {
  const std::string text = PlayerFileText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(IndexOf(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_BuildIndex)->Arg(1000000)->Unit(benchmark::kMillisecond);

// What every start and every end does with the index of `count` records (count / 20
// players): read its file, and at the end add the record, write the file again and make
// the scoreboard.
void BM_ReadIndexFile(benchmark::State& state) {
  const std::string bytes = sj::IndexFileBytes(IndexOf(PlayerFileText(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(sj::ReadIndexFileBytes(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadIndexFile)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_AppendToIndex(benchmark::State& state) {
  const sj::PlayerIndex index = IndexOf(PlayerFileText(state.range(0)));
  const std::string record = sj::PlayerRecordText("Player 7", 5000, "06-15-2026");
  for (auto _ : state) {
    state.PauseTiming();
    sj::PlayerIndex copy = index;
    state.ResumeTiming();
    copy.Append(copy.Mark().tail, record);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_AppendToIndex)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_IndexFileBytes(benchmark::State& state) {
  const sj::PlayerIndex index = IndexOf(PlayerFileText(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(sj::IndexFileBytes(index));
}
BENCHMARK(BM_IndexFileBytes)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ScoreboardFromIndex(benchmark::State& state) {
  const sj::PlayerIndex index = IndexOf(PlayerFileText(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(sj::ScoreboardText(index));
}
BENCHMARK(BM_ScoreboardFromIndex)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
