// The music library store's view 2 (the now-playing list, every row in index
// order) over 20,000 songs, against the same rows read from the volume file
// with one SQLite query.

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/common/ratio_reporter.h"

#include "platform/device/device_path.h"
#include "platform/edb/edb.h"
#include "platform/edb/test_control.h"
#include "platform/text/utf.h"
#include "platform/tunedeck/volume_layout.h"
#include "services/music/library/database.h"

namespace {

using namespace Lumvik::Services::Tunedeck::Library;
namespace volume = tunedeck::volume;
namespace now_playing = tunedeck::volume::now_playing;

constexpr std::int32_t kSongs = 20000;
constexpr std::uint32_t kAllFields = 254;

// A device root of its own (in memory where the machine has /dev/shm) with
// the player's volume and 20,000 now-playing rows.
struct BenchRoot {
  BenchRoot() {
    char pattern[] = "/dev/shm/lumvik-music-bench-XXXXXX";
    char fallback[] = "/tmp/lumvik-music-bench-XXXXXX";
    const char* made = mkdtemp(pattern);
    root = made ? made : mkdtemp(fallback);
    device::SetRoot(root);
    edb::CEGUID guid;
    edb::CeMountDBVolEx(&guid, volume::kVolumePath, nullptr, edb::CREATE_NEW);
    edb::CeUnmountDBVol(guid);
    store.Init();
    StoreInsert insert{TID_NOWPLAYING, kAllFields, {}};
    for (std::int32_t i = 0; i < kSongs; ++i) {
      const std::u16string number = text::Utf8ToUtf16(std::to_string(i));
      insert.records.push_back(Record{{i, u"\\My Music\\Artist " + number + u"\\Song.mp3", i, u"Album " + number,
                                       u"Song title " + number, u"Artist " + number, u"\\My Music\\folder.jpg"}});
    }
    store.insert(insert);
  }
  ~BenchRoot() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
  Database store;
};

BenchRoot& Root() {
  static BenchRoot root;
  return root;
}

void View2_Store(benchmark::State& state) {
  Database& store = Root().store;
  for (auto _ : state) {
    StoreQuery query;
    query.viewId = 2;
    query.fields = kAllFields;
    store.query(query);
    if (query.records.size() != kSongs) state.SkipWithError("view 2 lost rows");
    benchmark::DoNotOptimize(query.records.data());
  }
}

// The rows of "nowplaying" with one query over the volume's tables, in index order.
void View2_RawSqlite(benchmark::State& state) {
  Root();
  sqlite3* db = nullptr;
  sqlite3_open_v2(edb::testing::TestControl::VolumeFile(volume::kVolumePath).c_str(), &db, SQLITE_OPEN_READONLY,
                  nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT i.ival, f.sval, s.ival, t.sval, a.sval, r.sval, c.sval FROM records o"
                     " JOIN dbs d ON d.id = o.db_id"
                     " LEFT JOIN props i ON i.oid = o.oid AND i.propid = ?1"
                     " LEFT JOIN props f ON f.oid = o.oid AND f.propid = ?2"
                     " LEFT JOIN props s ON s.oid = o.oid AND s.propid = ?3"
                     " LEFT JOIN props t ON t.oid = o.oid AND t.propid = ?4"
                     " LEFT JOIN props a ON a.oid = o.oid AND a.propid = ?5"
                     " LEFT JOIN props r ON r.oid = o.oid AND r.propid = ?6"
                     " LEFT JOIN props c ON c.oid = o.oid AND c.propid = ?7"
                     " WHERE d.name = 'nowplaying' ORDER BY i.ival, o.oid",
                     -1, &select, nullptr);
  int parameter = 1;
  for (const volume::Field& field : now_playing::kFields) sqlite3_bind_int64(select, parameter++, field.propId);
  const auto text = [&](int column) {
    const auto* units = static_cast<const char16_t*>(sqlite3_column_text16(select, column));
    return units ? std::u16string(units, sqlite3_column_bytes16(select, column) / 2) : std::u16string();
  };
  for (auto _ : state) {
    std::vector<Record> records;
    while (sqlite3_step(select) == SQLITE_ROW) {
      records.push_back(Record{
          {sqlite3_column_int(select, 0), text(1), sqlite3_column_int(select, 2), text(3), text(4), text(5), text(6)}});
    }
    sqlite3_reset(select);
    if (records.size() != kSongs) state.SkipWithError("the query lost rows");
    benchmark::DoNotOptimize(records.data());
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
}

BENCHMARK(View2_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(View2_RawSqlite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(
      argc, argv, {{"View 2 over 20,000 songs: store / one SQLite query", "View2_Store", "View2_RawSqlite"}});
}
