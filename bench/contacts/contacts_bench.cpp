// Contact queries over 10,000 contacts (the favourites and a last name)
// against the same query in raw SQLite on the store's own file.

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/common/ratio_reporter.h"

#include "platform/device/device_path.h"
#include "services/contacts/poom_database.h"
#include "services/contacts/poom_query_result.h"
#include "services/contacts/poom_where_condition.h"

namespace {

using namespace Lumvik::services::contacts;

constexpr int kContacts = 10'000;
// The high word is 0x8000 and the low word 11, giving 0x8000000B. The LL suffix keeps the shift in
// 64 bits; in a 32-bit int it would overflow.
constexpr std::int64_t kFavourite = (0x8000LL << 16) | 11;
constexpr std::int64_t kFavouriteNumber = (0x8001LL << 16) | 19;
constexpr std::int64_t kFirstName = 0x0082001F;
constexpr std::int64_t kLastName = 0x0084001F;
constexpr std::int64_t kMobile = 0x0096001F;

void Run(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

void Put(sqlite3_stmt* insert, int oid, std::int64_t prop, const std::string& text) {
  sqlite3_bind_int(insert, 1, oid);
  sqlite3_bind_int64(insert, 2, prop);
  // SQLite copies the text because a binding survives the reset, while the caller's temporary
  // string ends with the call.
  sqlite3_bind_text(insert, 3, text.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_step(insert);
  sqlite3_reset(insert);
}

// A device root whose store holds 10,000 contacts (every 20th a favourite,
// 20 of each last name), written in one transaction before the store opens.
struct BenchRoot {
  BenchRoot() {
    // A writable array, since mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/lumvik-contacts-bench-XXXXXX";
    root = mkdtemp(pattern);
    device::SetRoot(root);
    file = root / "contacts.db";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // The journal mode is set before BEGIN because SQLite cannot switch to WAL inside a
    // transaction. The transaction stays open until the COMMIT below, which spares a commit for
    // each of the many inserts.
    Run(db,
        "PRAGMA journal_mode=WAL; BEGIN;"
        "CREATE TABLE items(oid INTEGER PRIMARY KEY);"
        "CREATE TABLE props(oid INTEGER NOT NULL, prop INTEGER NOT NULL, value, PRIMARY KEY(oid, prop)) WITHOUT ROWID;"
        "CREATE TABLE names(name TEXT PRIMARY KEY, prop INTEGER NOT NULL);");
    sqlite3_stmt* name = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO names(name, prop) VALUES(?, ?)", -1, &name, nullptr);
    for (const auto& [text, id] :
         {std::pair{"qorfavorite", kFavourite}, std::pair{"qorfavoritenumber", kFavouriteNumber}}) {
      sqlite3_bind_text(name, 1, text, -1, SQLITE_STATIC);
      sqlite3_bind_int64(name, 2, id);
      sqlite3_step(name);
      sqlite3_reset(name);
    }
    sqlite3_stmt* item = nullptr;
    sqlite3_stmt* prop = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO items(oid) VALUES(?)", -1, &item, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO props(oid, prop, value) VALUES(?, ?, ?)", -1, &prop, nullptr);
    for (int oid = 1; oid <= kContacts; ++oid) {
      sqlite3_bind_int(item, 1, oid);
      sqlite3_step(item);
      sqlite3_reset(item);
      Put(prop, oid, kFirstName, "First" + std::to_string(oid));
      // The remainder gives Name0 to Name499. Name123, for example, belongs to contacts 123, 623
      // and so on up to 9623, which makes 20.
      Put(prop, oid, kLastName, "Name" + std::to_string(oid % 500));
      Put(prop, oid, kMobile, "+1 425 555 " + std::to_string(oid));
      if (oid % 20 == 0) {
        // Bound as an integer rather than through Put, which binds text: the raw query compares
        // the value with the number 1.
        sqlite3_bind_int(prop, 1, oid);
        sqlite3_bind_int64(prop, 2, kFavourite);
        sqlite3_bind_int(prop, 3, 1);
        sqlite3_step(prop);
        sqlite3_reset(prop);
      }
    }
    // Statements are finalized before the close, since sqlite3_close refuses a connection that
    // still has some.
    sqlite3_finalize(name);
    sqlite3_finalize(item);
    sqlite3_finalize(prop);
    Run(db, "COMMIT;");
    sqlite3_close(db);
    // Called for its effect: the store opens during set-up, on the finished file and with the
    // device root already set, and not inside a timed loop.
    PoomDatabase::Instance();
  }
  ~BenchRoot() { std::filesystem::remove_all(root); }
  std::filesystem::path root;
  std::filesystem::path file;
};

// Built by whichever benchmark asks first and shared by the rest; the directory is removed when
// the program exits.
BenchRoot& Root() {
  static BenchRoot root;
  return root;
}

// The same query by hand: every matching contact, counted.
struct RawQuery {
  explicit RawQuery(const char* sql) {
    // Root() creates and fills the file if needed, so a raw benchmark also works when it is run
    // alone.
    sqlite3_open(Root().file.c_str(), &db);
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  }
  ~RawQuery() {
    sqlite3_finalize(statement);
    sqlite3_close(db);
  }
  int Count() {
    int count = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) ++count;
    // The reset rewinds the statement but keeps its bound property, so the next Count repeats the
    // same query.
    sqlite3_reset(statement);
    return count;
  }
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
};

// The statement is prepared and bound once, outside the loop, so the timing covers stepping
// through the rows and the reset, not the parsing of the SQL.
void RawSelect(benchmark::State& state, const char* sql, std::int64_t property, int expected) {
  RawQuery raw(sql);
  sqlite3_bind_int64(raw.statement, 1, property);
  for (auto _ : state) {
    if (raw.Count() != expected) state.SkipWithError("wrong count");
  }
}

// The condition is built once by the caller, while each round makes a new result and releases it
// at the end of the loop body, so both costs are timed. A wrong total marks the run as an error,
// so a fast but incorrect select cannot pass as a good time.
void Select(benchmark::State& state, PoomWhereCondition& condition, int expected) {
  for (auto _ : state) {
    const auto result = PoomDatabase::Instance().Select(&condition, nullptr);
    auto* contacts = static_cast<PoomQueryResult*>(result.get());
    if (contacts->GetTotalCount() != expected) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(contacts->GetCount());
  }
}

void Favourites_Contacts(benchmark::State& state) {
  // Must come before the first use of PoomDatabase, because it sets the device root and writes the
  // contacts.
  Root();
  PoomWhereCondition favourites;
  favourites.SetCondition(GetContactField(QorFavorite).name, Lumvik::database::Equals, true);
  Select(state, favourites, kContacts / 20);
}

void Favourites_RawSqlite(benchmark::State& state) {
  RawSelect(state, "SELECT oid FROM props WHERE prop = ?1 AND value = 1", kFavourite, kContacts / 20);
}

void LastName_Contacts(benchmark::State& state) {
  Root();
  PoomWhereCondition name;
  // Lower case on purpose: the stored text is "Name123", so the expected 10,000 / 500 = 20
  // contacts are found only if the comparison ignores case.
  name.SetCondition(GetContactField(LastName).name, Lumvik::database::Equals, BString(u"name123"));
  Select(state, name, kContacts / 500);
}

void LastName_RawSqlite(benchmark::State& state) {
  // NOCASE gives the raw query the same case-blind match for ASCII letters; without it the count
  // would be 0 and the run would fail.
  RawSelect(state, "SELECT oid FROM props WHERE prop = ?1 AND value = 'name123' COLLATE NOCASE", kLastName,
            kContacts / 500);
}

BENCHMARK(Favourites_Contacts);
BENCHMARK(Favourites_RawSqlite);
BENCHMARK(LastName_Contacts);
BENCHMARK(LastName_RawSqlite);

}  // namespace

int main(int argc, char** argv) {
  // The names must equal the registered function names, which carry no suffix here as no arguments
  // or options are set. If either run of a pair is filtered out, its ratio line is left out.
  return bench::RunWithRatios(
      argc, argv,
      {
          {"Favourites select: contacts / raw SQLite", "Favourites_Contacts", "Favourites_RawSqlite"},
          {"Last-name select: contacts / raw SQLite", "LastName_Contacts", "LastName_RawSqlite"},
      });
}
