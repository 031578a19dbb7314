// The database volumes: mounting, typed properties, sort orders, seeks,
// deletes, notifications, shared volumes, names and texts with SQL
// metacharacters, and the test face.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "platform/device/device_path.h"
#include "platform/edb/edb.h"
#include "platform/edb/test_control.h"
#include "platform/sqlite/sqlite.h"

using namespace edb;
using edb::testing::Call;
using edb::testing::TestControl;

namespace {

constexpr CEPROPID kName = PropId(1, CEVT_LPWSTR);
// This shares index 2 with kStart but has another type. The type belongs to the identity of a
// property, so the two name different properties, and one test uses one or the other as its
// records need.
constexpr CEPROPID kNumber = PropId(2, CEVT_I4);
constexpr CEPROPID kStart = PropId(2, CEVT_FILETIME);
constexpr CEPROPID kEnd = PropId(3, CEVT_FILETIME);

// Gives each test a device root in a new temporary directory, and keeps track of the mounts and
// handles that the helpers open. A test that opens something without the helpers has to close it
// itself or add it to the lists, or the checks in TearDown report it as left open.
class Edb : public ::testing::Test {
 protected:
  void SetUp() override {
    // This has to be a writable array, because mkdtemp replaces the X characters in place with the
    // name it chose.
    char pattern[] = "/tmp/lumvik-edb-XXXXXX";
    root_ = mkdtemp(pattern);
    device::SetRoot(root_);
  }
  void TearDown() override {
    // Handles go first, because unmounting a volume makes the handles opened through it fail. The
    // results are not checked here: a test may already have unmounted the volume of a handle that
    // is still listed.
    for (HANDLE handle : handles_) CloseHandle(handle);
    for (const CEGUID& volume : volumes_) CeUnmountDBVol(volume);
    // Both counts have to be back at zero once the lists are worked off, which turns a forgotten
    // handle or mount into a failure of the test that left it.
    EXPECT_EQ(control_.OpenHandles(), 0);
    EXPECT_EQ(control_.OpenMounts(), 0);
    // The root is taken back before its directory is deleted, so no path is resolved into a
    // directory that is gone.
    device::SetRoot({});
    std::filesystem::remove_all(root_);
  }

  // Mounting the same path again is allowed and gives another id, which the tests use to play a
  // second program. By default the file is created when it does not exist yet.
  CEGUID Mount(const char16_t* path = u"\\test.vol", DWORD creation = OPEN_ALWAYS) {
    CEGUID volume;
    EXPECT_TRUE(CeMountDBVolEx(&volume, path, nullptr, creation)) << GetLastError();
    volumes_.push_back(volume);
    return volume;
  }
  void Unmount(const CEGUID& volume) {
    EXPECT_TRUE(CeUnmountDBVol(volume));
    // Takes the volume off the list so that TearDown does not unmount it a second time. Close does
    // the same for handles.
    std::erase(volumes_, volume);
  }
  CEOID Create(const CEGUID& volume, std::u16string name, std::vector<SORTORDERSPECEX> sorts = {}) {
    CEDBASEINFOEX info;
    // The flags tell which fields are filled in. The sort flag depends on the list being
    // non-empty, so it is worked out before the list is moved away below.
    info.dwFlags = CEDB_VALIDNAME | CEDB_VALIDTYPE | (sorts.empty() ? 0 : CEDB_VALIDSORTSPEC);
    info.szDbaseName = std::move(name);
    // The number 7 has no effect on these tests beyond being stored; one of them reads it back.
    info.dwDbaseType = 7;
    info.rgSortSpecs = std::move(sorts);
    return CeCreateDatabaseWithProps(volume, info);
  }
  HANDLE Open(const CEGUID& volume, const char16_t* name, const SORTORDERSPECEX* sort = nullptr, DWORD flags = 0,
              const CENOTIFYREQUEST* notify = nullptr) {
    CEOID oid = 0;
    // With the oid at 0 the name selects the database. Each call gives a handle with its own sort
    // order and its own position, so a test can write through one and read through another without
    // disturbing either.
    HANDLE handle = CeOpenDatabaseInSession(nullptr, volume, &oid, name, sort, flags, notify);
    if (handle != INVALID_HANDLE_VALUE) handles_.push_back(handle);
    return handle;
  }
  void Close(HANDLE handle) {
    EXPECT_TRUE(CloseHandle(handle));
    std::erase(handles_, handle);
  }
  CEOID Add(HANDLE db, std::vector<CEPROPVAL> values) {
    // Record 0 asks for a new record, while any other number changes the record that has it. A
    // result of 0 means that nothing was written.
    CEOID oid = CeWriteRecordProps(db, 0, values);
    EXPECT_NE(oid, 0u) << GetLastError();
    return oid;
  }
  // The oids of the handle's records in its order, read from the beginning.
  std::vector<CEOID> Order(HANDLE db) {
    std::vector<CEOID> oids;
    // An empty database answers 0 here and gives an empty list. Otherwise the walk ends when a
    // step past the last record fails; a failed seek does not move, so the handle is left on the
    // last record.
    CEOID oid = CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 0);
    while (oid != 0) {
      oids.push_back(oid);
      oid = CeSeekDatabaseEx(db, CEDB_SEEK_CURRENT, 1);
    }
    return oids;
  }
  // Creates "songs" holding "b", then "a"; the oids of "a" and "b".
  std::pair<CEOID, CEOID> CreateSongsBThenA(const CEGUID& volume) {
    EXPECT_NE(Create(volume, u"songs"), 0u);
    HANDLE songs = Open(volume, u"songs");
    const CEOID b = Add(songs, {MakeText(1, u"b")});
    // The record "b" already exists when this line adds "a", so creation order and name order
    // differ. The pair nevertheless gives "a" first, which suits callers that expect sorted order.
    return {Add(songs, {MakeText(1, u"a")}), b};
  }
  // The order of "songs" in `sort` through `reader`, which is then unmounted.
  std::vector<CEOID> OrderThenUnmount(const CEGUID& reader, const SORTORDERSPECEX& sort) {
    HANDLE sorted = Open(reader, u"songs", &sort);
    std::vector<CEOID> order = Order(sorted);
    // The handle is closed while its volume is still mounted, because Close expects success and an
    // unmounted volume's handles no longer work.
    Close(sorted);
    Unmount(reader);
    return order;
  }
  std::u16string TextAt(HANDLE db, CEPROPID id = kName) {
    std::vector<CEPROPVAL> values;
    CEPROPID ids[] = {id};
    // Three answers are kept apart: no record at the position, a record without this property, and
    // the text itself, which may be empty.
    if (CeReadRecordProps(db, CEDB_ALLOWREALLOC, ids, values) == 0) return u"<none>";
    return values[0].wFlags & CEDB_PROPNOTFOUND ? u"<missing>" : values[0].val.lpwstr;
  }

  // The count checks in TearDown read this member, which is still alive there because members are
  // destroyed after the body of TearDown has run.
  TestControl control_;
  std::filesystem::path root_;
  std::vector<CEGUID> volumes_;
  std::vector<HANDLE> handles_;
};

TEST_F(Edb, MountingAMissingVolumeWithOpenExistingFails) {
  CEGUID volume;
  EXPECT_FALSE(CeMountDBVolEx(&volume, u"\\pim.vol", nullptr, OPEN_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A refused mount must not leave an empty file behind, or the next attempt would find a volume
  // that was never set up.
  EXPECT_FALSE(std::filesystem::exists(root_ / "pim.vol"));
}

TEST_F(Edb, VolumeIsOneFileAtItsDevicePath) {
  std::filesystem::create_directories(root_ / "Application Data" / "Qor");
  // The two existing folders are found although they are written in another case, so no second
  // folder is made beside them. The folder that does not exist yet is created with the spelling
  // given here.
  Mount(u"\\application data\\QOR\\Tunedeck_Eng\\Tunedeck_Eng.vol", CREATE_NEW);
  EXPECT_TRUE(std::filesystem::exists(root_ / "Application Data" / "Qor" / "Tunedeck_Eng" / "Tunedeck_Eng.vol"));
  CEGUID again;
  EXPECT_FALSE(CeMountDBVolEx(&again, u"\\Application Data\\Qor\\Tunedeck_Eng\\Tunedeck_Eng.vol", nullptr, CREATE_NEW));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The volume is still mounted from above, so this also shows that an existing file can be
  // mounted twice at the same time.
  Mount(u"\\Application Data\\Qor\\Tunedeck_Eng\\Tunedeck_Eng.vol", OPEN_EXISTING);
}

TEST_F(Edb, PathsThatLeaveTheRootAndFilesThatAreNoVolumeAreRefused) {
  CEGUID volume;
  // A path that climbs out of the device root is refused as a bad parameter even with OPEN_ALWAYS,
  // which would otherwise create the file.
  EXPECT_FALSE(CeMountDBVolEx(&volume, u"\\..\\escape.vol", nullptr, OPEN_ALWAYS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  std::ofstream(root_ / "text.vol") << "this is not a database, only some text that is long enough to matter\n";
  EXPECT_FALSE(CeMountDBVolEx(&volume, u"\\text.vol", nullptr, OPEN_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
}

// The first mount is given up before the volume is mounted again with CREATE_ALWAYS, and the
// database made earlier must then be gone although the file name is the same.
TEST_F(Edb, CreateAlwaysEmptiesAVolume) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"db"), 0u);
  Unmount(volume);
  Mount(u"\\test.vol", CREATE_ALWAYS);
  EXPECT_TRUE(TestControl::Databases(u"\\test.vol").empty());
}

TEST_F(Edb, DatabasesHaveUniqueNamesWithoutRegardToCase) {
  CEGUID volume = Mount();
  CEOID oid = Create(volume, u"clog.db");
  ASSERT_NE(oid, 0u);
  EXPECT_EQ(Create(volume, u"CLOG.DB"), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Create(volume, u""), 0u);
  // A name may have 31 characters: 32 are refused, and the 31 below are accepted. The empty name
  // above is refused as well.
  EXPECT_EQ(Create(volume, std::u16string(32, u'x')), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_NE(Create(volume, std::u16string(31, u'x')), 0u);

  CEOID opened = 0;
  HANDLE db = CeOpenDatabaseInSession(nullptr, volume, &opened, u"Clog.Db", nullptr, 0, nullptr);
  ASSERT_NE(db, INVALID_HANDLE_VALUE);
  handles_.push_back(db);
  // Opening by name also fills in the oid, here for a third spelling of the same name.
  EXPECT_EQ(opened, oid);
  EXPECT_EQ(Open(volume, u"missing"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // By oid, with a session of the volume.
  HANDLE session = CeCreateSession(volume);
  ASSERT_NE(session, INVALID_HANDLE_VALUE);
  handles_.push_back(session);
  CEOID byOid = oid;
  // Without a name the oid selects the database. The session passed here belongs to the same
  // volume, which the call requires.
  HANDLE second = CeOpenDatabaseInSession(session, volume, &byOid, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  handles_.push_back(second);

  BY_HANDLE_DB_INFORMATION info;
  ASSERT_TRUE(CeGetDBInformationByHandle(second, &info));
  EXPECT_EQ(info.oidDbase, oid);
  EXPECT_EQ(info.guidVol, volume);
  // The name is reported as it was written at creation, not in the spelling used to open the
  // database.
  EXPECT_EQ(info.infDatabase.szDbaseName, u"clog.db");
  EXPECT_EQ(info.infDatabase.dwDbaseType, 7u);
  EXPECT_EQ(info.infDatabase.wNumRecords, 0);
}

// Uses the extreme values of each type, where a wrong width or sign would show: -32768 and 65535
// for 16 bits, the lowest signed and highest unsigned 32-bit numbers, and a time with its top bit
// set.
TEST_F(Edb, PropertiesRoundTripPerType) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"types"), 0u);
  HANDLE db = Open(volume, u"types");
  // The text mixes a two-byte character, a surrogate pair and half a pair. The lone half has no
  // valid form in UTF-8, so it survives only where code units are kept as they are.
  const std::u16string text = u"caf\u00e9 \xd83c\xdfb5 and a lone \xd800 surrogate";
  std::vector<CEPROPVAL> written = {
      MakeI2(1, -32768),
      MakeUI2(2, 65535),
      MakeI4(3, std::numeric_limits<std::int32_t>::min()),
      MakeUI4(4, 0xFFFFFFFFu),
      MakeFileTime(5, winlocale::MakeFileTime(0xFEDCBA9876543210ull)),
      MakeText(6, text),
      MakeText(7, u""),
      MakeBlob(8, {0, 1, 2, 0xFF, 0}),
      MakeBlob(9, {}),
      MakeBool(10, true),
      MakeR8(11, -0.0),
      MakeR8(12, 1.0e300),
  };
  CEOID oid = Add(db, written);
  ASSERT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 0), oid);
  std::vector<CEPROPVAL> read;
  // An empty list of ids asks for all properties, and they come back in the order in which they
  // were written.
  ASSERT_EQ(CeReadRecordPropsEx(db, 0, {}, read), oid);
  ASSERT_EQ(read.size(), written.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].propid, written[i].propid);
    EXPECT_EQ(read[i].wFlags, 0);
  }
  EXPECT_EQ(read[0].val.iVal, -32768);
  EXPECT_EQ(read[1].val.uiVal, 65535);
  EXPECT_EQ(read[2].val.lVal, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(read[3].val.ulVal, 0xFFFFFFFFu);
  EXPECT_EQ(winlocale::FileTimeValue(read[4].val.filetime), 0xFEDCBA9876543210ull);
  EXPECT_EQ(read[5].val.lpwstr, text);
  EXPECT_EQ(read[6].val.lpwstr, u"");
  EXPECT_EQ(read[7].val.blob, (std::vector<BYTE>{0, 1, 2, 0xFF, 0}));
  EXPECT_TRUE(read[8].val.blob.empty());
  EXPECT_TRUE(read[9].val.boolVal);
  EXPECT_EQ(read[10].val.dblVal, 0.0);
  // Negative zero equals zero in a comparison, so the sign needs its own check.
  EXPECT_TRUE(std::signbit(read[10].val.dblVal));
  EXPECT_EQ(read[11].val.dblVal, 1.0e300);

  // Requested ids come in the requested order; a missing one is flagged.
  CEPROPID ids[] = {PropId(6, CEVT_LPWSTR), PropId(99, CEVT_I4), PropId(6, CEVT_I4), PropId(1, CEVT_I2)};
  ASSERT_EQ(CeReadRecordProps(db, CEDB_ALLOWREALLOC, ids, read), oid);
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].val.lpwstr, text);
  EXPECT_EQ(read[1].wFlags, CEDB_PROPNOTFOUND);
  EXPECT_EQ(read[2].wFlags, CEDB_PROPNOTFOUND);  // same index, other type: another property
  // The last id asked for is the first property written, which shows that the result follows the
  // request and not the record.
  EXPECT_EQ(read[3].val.iVal, -32768);

  // Changing and removing properties of an existing record.
  CEPROPVAL removed = MakeI2(1, 0);
  // The flag turns this entry into a removal, so its value of 0 is not stored. A single write can
  // thus change one property and remove another, and those it does not mention stay.
  removed.wFlags = CEDB_PROPDELETE;
  std::vector<CEPROPVAL> change = {MakeText(6, u"changed"), removed};
  EXPECT_EQ(CeWriteRecordProps(db, oid, change), oid);
  ASSERT_EQ(CeReadRecordProps(db, 0, ids, read), oid);
  EXPECT_EQ(read[0].val.lpwstr, u"changed");
  EXPECT_EQ(read[3].wFlags, CEDB_PROPNOTFOUND);

  // An unknown type and a record of no database are refused.
  std::vector<CEPROPVAL> unknown = {CEPROPVAL{PropId(1, 77), 0, 0, {}}};
  EXPECT_EQ(CeWriteRecordProps(db, 0, unknown), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A number that belongs to no record is an error. Writing does not create a record under a
  // number chosen by the caller.
  EXPECT_EQ(CeWriteRecordProps(db, oid + 100, change), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));
}

TEST_F(Edb, LongTextsAndBlobsHaveNoLimit) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"big"), 0u);
  HANDLE db = Open(volume, u"big");
  // The text has 100000 characters outside ASCII and the blob is one mebibyte, so a length kept in
  // 16 bits could hold neither.
  std::u16string text(100000, u'\u00e4');
  std::vector<BYTE> blob(1 << 20, 0x5A);
  Add(db, {MakeText(1, text), MakeBlob(2, blob)});
  std::vector<CEPROPVAL> read;
  ASSERT_NE(CeReadRecordProps(db, 0, {}, read), 0u);
  EXPECT_EQ(read[0].val.lpwstr, text);
  EXPECT_EQ(read[1].val.blob, blob);
}

TEST_F(Edb, WithoutASortOrderRecordsComeInCreationOrder) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"plain"), 0u);
  HANDLE db = Open(volume, u"plain");
  CEOID c = Add(db, {MakeText(1, u"c")});
  CEOID a = Add(db, {MakeText(1, u"a")});
  CEOID b = Add(db, {MakeText(1, u"b")});
  // The records were added as c, a, b and have to come back that way, so without a sort order the
  // names play no part.
  EXPECT_EQ(Order(db), (std::vector<CEOID>{c, a, b}));
}

TEST_F(Edb, SortOrdersUseSeveralPropertiesDescendingAndBinaryTextOrder) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"songs"), 0u);
  HANDLE writer = Open(volume, u"songs");
  // Binary order: "B" < "a" < "\u00e9" < "\xff61" (halfwidth) ; surrogates sort by their code units.
  CEOID a1 = Add(writer, {MakeText(1, u"a"), MakeI4(2, 1)});
  CEOID a3 = Add(writer, {MakeText(1, u"a"), MakeI4(2, 3)});
  CEOID B = Add(writer, {MakeText(1, u"B"), MakeI4(2, 5)});
  CEOID e = Add(writer, {MakeText(1, u"\u00e9"), MakeI4(2, 0)});
  CEOID noName = Add(writer, {MakeI4(2, 9)});
  CEOID a2 = Add(writer, {MakeText(1, u"a"), MakeI4(2, 2)});
  CEOID aNoNumber = Add(writer, {MakeText(1, u"a")});
  CEOID surrogate = Add(writer, {MakeText(1, u"\xd83c\xdfb5")});
  // The surrogate pair stands for a character above U+FFFF, but its first unit 0xD83C is smaller
  // than 0xFF61. Comparing code units therefore puts the pair before this record, while comparing
  // whole characters would put it after.
  CEOID high = Add(writer, {MakeText(1, u"\xff61")});

  auto byName = MakeSortOrder({{kName, 0}, {kNumber, 0}});
  HANDLE ascending = Open(volume, u"songs", &byName);
  // The second property decides among the four records named "a": the one without a number comes
  // first, then 1, 2 and 3. The record without a name leads the whole list.
  EXPECT_EQ(Order(ascending), (std::vector<CEOID>{noName, B, aNoNumber, a1, a2, a3, e, surrogate, high}));

  auto descendingNumber = MakeSortOrder({{kName, 0}, {kNumber, CEDB_SORT_DESCENDING}});
  HANDLE mixed = Open(volume, u"songs", &descendingNumber);
  // Only the number is reversed, so the names keep their places and the "a" group reads 3, 2, 1.
  // The missing number still comes first and does not move to the end with the others.
  EXPECT_EQ(Order(mixed), (std::vector<CEOID>{noName, B, aNoNumber, a3, a2, a1, e, surrogate, high}));

  // Missing values first in both directions; case-insensitive flags do not change the binary order.
  auto allDescending = MakeSortOrder({{kName, CEDB_SORT_DESCENDING | CEDB_SORT_CASEINSENSITIVE}}, 0x200);
  HANDLE descending = Open(volume, u"songs", &allDescending);
  // The name is the only key here, so the four "a" records tie and keep the order in which they
  // were made: a1, a3, a2, aNoNumber. Descending order does not reverse ties.
  EXPECT_EQ(Order(descending), (std::vector<CEOID>{noName, high, surrogate, e, a1, a3, a2, aNoNumber, B}));

  // Integers sort by value, equal keys keep creation order.
  auto byNumber = MakeSortOrder({{kNumber, 0}});
  HANDLE numbers = Open(volume, u"songs", &byNumber);
  // Three records have no number and lead in creation order, followed by 0, 1, 2, 3, 5 and 9.
  EXPECT_EQ(Order(numbers), (std::vector<CEOID>{aNoNumber, surrogate, high, e, a1, a2, a3, B, noName}));
}

TEST_F(Edb, UnsignedAndFileTimeValuesSortUnsigned) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"times"), 0u);
  HANDLE db = Open(volume, u"times");
  // Taken as a signed 64-bit number this time would be negative and would sort before 1. It was
  // also added first, so creation order would give the wrong answer as well.
  CEOID late = Add(db, {MakeFileTime(2, winlocale::MakeFileTime(0x8000000000000000ull))});
  CEOID early = Add(db, {MakeFileTime(2, winlocale::MakeFileTime(1))});
  auto sort = MakeSortOrder({{kStart, 0}});
  HANDLE sorted = Open(volume, u"times", &sort);
  EXPECT_EQ(Order(sorted), (std::vector<CEOID>{early, late}));
}

TEST_F(Edb, SeeksFromTheBeginningTheCurrentPositionAndTheEnd) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"seek"), 0u);
  HANDLE db = Open(volume, u"seek");
  std::vector<CEOID> oids;
  for (int i = 0; i < 5; ++i) oids.push_back(Add(db, {MakeI4(2, i)}));

  // Starts at a value that no seek here can report, so the index must really have been filled in.
  DWORD index = 99;
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 2, {}, &index), oids[2]);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_CURRENT, 2, {}, &index), oids[4]);
  // The offset is unsigned, and -3 arrives as a huge number that has to be taken as signed again:
  // from index 4 it leads to index 1.
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_CURRENT, static_cast<DWORD>(-3)), oids[1]);
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_CURRENT, 4), 0u);  // beyond the end: the position stays
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEEK));
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_CURRENT, 0), oids[1]);
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_END, 0, {}, &index), oids[4]);
  EXPECT_EQ(index, 4u);
  // From the end the offset counts backwards: 0 is the last record, so 1 is the one before it, at
  // index 3.
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_END, 1), oids[3]);
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_END, 5), 0u);
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 5), 0u);
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_CEOID, oids[3]), oids[3]);
  // Neither this failed seek nor the unknown seek type below moves the handle, so it is still on
  // the record that the oid seek found when the reads begin.
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_CEOID, 12345), 0u);
  EXPECT_EQ(CeSeekDatabaseEx(db, 0x4000, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Reading follows the position; with CEDB_AUTOINCREMENT each read moves on.
  std::vector<CEPROPVAL> values;
  EXPECT_EQ(CeReadRecordProps(db, 0, {}, values), oids[3]);
  EXPECT_EQ(CeReadRecordProps(db, 0, {}, values), oids[3]);
  HANDLE walking = Open(volume, u"seek", nullptr, CEDB_AUTOINCREMENT);
  std::vector<CEOID> read;
  // A new handle stands on the first record without any seek. Each read moves it on by one, and
  // the read after the fifth record returns 0 with the error that marks the end.
  for (CEOID oid; (oid = CeReadRecordPropsEx(walking, 0, {}, values)) != 0;) read.push_back(oid);
  EXPECT_EQ(read, oids);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
}

TEST_F(Edb, AReaderAtTheEndReadsRecordsAddedLater) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"log"), 0u);
  // This handle is opened while the database is still empty, and the record added afterwards is
  // the first one it reads.
  HANDLE reader = Open(volume, u"log", nullptr, CEDB_AUTOINCREMENT);
  HANDLE writer = Open(volume, u"log");
  CEOID first = Add(writer, {MakeI4(2, 1)});
  std::vector<CEPROPVAL> values;
  EXPECT_EQ(CeReadRecordProps(reader, 0, {}, values), first);
  // Reaching the end is not final. The handle stays behind the last record, so the next one added
  // is exactly what it reads next.
  EXPECT_EQ(CeReadRecordProps(reader, 0, {}, values), 0u);
  CEOID second = Add(writer, {MakeI4(2, 2)});
  EXPECT_EQ(CeReadRecordProps(reader, 0, {}, values), second);
}

TEST_F(Edb, StoredSortOrdersAreReportedBack) {
  CEGUID volume = Mount();
  auto sort = MakeSortOrder({{kName, CEDB_SORT_DESCENDING}, {kNumber, 0}}, 0x200);
  // The order is stored with the database at creation, although the handle opened below asks for
  // none. What comes back must match it in number, flags and sequence of the properties.
  ASSERT_NE(Create(volume, u"sorted", {sort}), 0u);
  HANDLE db = Open(volume, u"sorted");
  Add(db, {MakeI4(2, 1)});
  BY_HANDLE_DB_INFORMATION info;
  ASSERT_TRUE(CeGetDBInformationByHandle(db, &info));
  ASSERT_EQ(info.infDatabase.rgSortSpecs.size(), 1u);
  const SORTORDERSPECEX& stored = info.infDatabase.rgSortSpecs[0];
  EXPECT_EQ(stored.wNumProps, 2);
  EXPECT_EQ(stored.wKeyFlags, 0x200);
  EXPECT_EQ(stored.rgPropID[0], kName);
  EXPECT_EQ(stored.rgdwFlags[0], CEDB_SORT_DESCENDING);
  EXPECT_EQ(stored.rgPropID[1], kNumber);
  EXPECT_EQ(info.infDatabase.wNumRecords, 1);
  SORTORDERSPECEX bad;  // no properties
  // A sort order without properties gives nothing to compare, so it is refused both when a
  // database is created with it and when a handle is opened with it.
  CEDBASEINFOEX refused;
  refused.dwFlags = CEDB_VALIDNAME | CEDB_VALIDSORTSPEC;
  refused.szDbaseName = u"refused";
  refused.rgSortSpecs = {bad};
  EXPECT_EQ(CeCreateDatabaseWithProps(volume, refused), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Open(volume, u"sorted", &bad), INVALID_HANDLE_VALUE);
}

// There is no first or last record to stand on, so seeks from both ends and a read answer 0.
TEST_F(Edb, SeeksOnAnEmptyDatabaseFindNothing) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"empty"), 0u);
  HANDLE db = Open(volume, u"empty");
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 0), 0u);
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_END, 0), 0u);
  std::vector<CEPROPVAL> values;
  EXPECT_EQ(CeReadRecordProps(db, 0, {}, values), 0u);
}

TEST_F(Edb, ValueSeeksMatchTheFirstSortProperties) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"songs"), 0u);
  HANDLE writer = Open(volume, u"songs");
  const CEPROPID album = PropId(3, CEVT_LPWSTR);
  // These five records tell the keys apart. x1 is added before x0 but has the higher number, so
  // sorted order and creation order differ, and "artist" in small letters and the record without a
  // name must not match "Artist".
  CEOID x1 = Add(writer, {MakeText(1, u"Artist"), MakeText(3, u"X"), MakeI4(2, 1)});
  Add(writer, {MakeText(1, u"artist"), MakeText(3, u"X"), MakeI4(2, 2)});
  CEOID y = Add(writer, {MakeText(1, u"Artist"), MakeText(3, u"Y"), MakeI4(2, 3)});
  CEOID x0 = Add(writer, {MakeText(1, u"Artist"), MakeText(3, u"X"), MakeI4(2, 0)});
  Add(writer, {MakeText(3, u"X")});

  auto sort = MakeSortOrder({{kName, 0}, {album, 0}, {kNumber, 0}}, 0x200);
  HANDLE db = Open(volume, u"songs", &sort);
  std::vector<CEPROPVAL> artist = {MakeText(1, u"Artist")};
  std::vector<CEOID> found;
  // The first seek goes to the earliest match, and each further one moves to the next record if it
  // still matches. Giving only the name is enough, because the values may cover just the first
  // properties of the sort order.
  for (CEOID oid = CeSeekDatabaseEx(db, CEDB_SEEK_VALUEFIRSTEQUAL, 0, artist); oid != 0;
       oid = CeSeekDatabaseEx(db, CEDB_SEEK_VALUENEXTEQUAL, 0, artist))
    found.push_back(oid);
  EXPECT_EQ(found, (std::vector<CEOID>{x0, x1, y}));  // exact, by code unit: "artist" is another value

  std::vector<CEPROPVAL> artistAlbum = {MakeText(1, u"Artist"), MakeText(3, u"X")};
  DWORD index = 0;
  // Two values narrow the match to one artist and album. x0 comes first, as its number 0 sorts
  // before the 1 of x1, and y is left out because its album is Y.
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_VALUEFIRSTEQUAL, 0, artistAlbum, &index), x0);
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_VALUENEXTEQUAL, 0, artistAlbum), x1);
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_VALUENEXTEQUAL, 0, artistAlbum), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEEK));
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_CURRENT, 0), x1);  // a failed seek leaves the position

  std::vector<CEPROPVAL> none = {MakeText(1, u"Nobody")};
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_VALUEFIRSTEQUAL, 0, none), 0u);

  // The values must follow the sort order's properties; a handle without one refuses value seeks.
  std::vector<CEPROPVAL> wrong = {MakeI4(1, 5)};
  // The index 1 fits the first sort property, but the type is a number and not a text, so it is
  // another property and the seek is refused.
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_VALUEFIRSTEQUAL, 0, wrong), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CeSeekDatabaseEx(writer, CEDB_SEEK_VALUEFIRSTEQUAL, 0, artist), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // Integer keys.
  auto byNumber = MakeSortOrder({{kNumber, CEDB_SORT_DESCENDING}});
  HANDLE numbers = Open(volume, u"songs", &byNumber);
  std::vector<CEPROPVAL> three = {MakeI4(2, 3)};
  // The order is descending, but a search for an equal value finds 3 all the same.
  EXPECT_EQ(CeSeekDatabaseEx(numbers, CEDB_SEEK_VALUEFIRSTEQUAL, 0, three), y);
}

// A record as a test compares it: oid, then each value's id, flags and text or number.
std::vector<std::string> Flat(CEOID oid, const std::vector<CEPROPVAL>& values) {
  std::vector<std::string> flat{std::to_string(oid)};
  for (const CEPROPVAL& v : values) {
    // Each code unit is cut down to one char. The texts compared this way stay below U+0100, so
    // different texts still give different strings.
    flat.push_back(std::to_string(v.propid) + "/" + std::to_string(v.wFlags) + "/" + std::to_string(v.val.lVal) + "/" +
                   std::string(v.val.lpwstr.begin(), v.val.lpwstr.end()));
  }
  return flat;
}

// What seeking on one record at a time reads from the position on: with
// `equal` empty every record (CEDB_SEEK_CURRENT by 1), else the records equal
// on them (CEDB_SEEK_VALUENEXTEQUAL).
std::vector<std::vector<std::string>> ReadBySeeks(HANDLE db, std::span<const CEPROPID> ids,
                                                  std::span<const CEPROPVAL> equal) {
  std::vector<std::vector<std::string>> records;
  std::vector<CEPROPVAL> values;
  // Reads the record at the position without moving, and the seek below does the moving. The
  // handle must therefore be opened without CEDB_AUTOINCREMENT, or every other record would be
  // skipped.
  for (CEOID oid = CeReadRecordProps(db, 0, ids, values); oid != 0; oid = CeReadRecordProps(db, 0, ids, values)) {
    records.push_back(Flat(oid, values));
    const CEOID next = equal.empty() ? CeSeekDatabaseEx(db, CEDB_SEEK_CURRENT, 1)
                                     : CeSeekDatabaseEx(db, CEDB_SEEK_VALUENEXTEQUAL, 0, equal);
    // A failed seek leaves the handle on its record, so without this exit the loop would read the
    // last record again and again.
    if (next == 0) break;
  }
  return records;
}

std::vector<std::vector<std::string>> ReadByBatches(HANDLE db, std::span<const CEPROPID> ids,
                                                    std::span<const CEPROPVAL> equal, DWORD batch) {
  std::vector<std::vector<std::string>> records;
  std::vector<CERECORD> read;
  // Every call appends to the same list, so the loop body has nothing to do. It ends with the call
  // that adds no record, and the check below makes sure that this was the end of the data and not
  // an error.
  while (CeReadRecordBatch(db, 0, ids, batch, read, equal) != 0) {
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  for (const CERECORD& record : read) records.push_back(Flat(record.oid, record.values));
  return records;
}

// Reads the same records in two ways and compares them: one seek and one read for each record, and
// batches of several sizes. The slower way is the yardstick, so the test needs no list of expected
// records and can cover many combinations.
TEST_F(Edb, BatchReadsReadWhatSeeksOneRecordAtATimeRead) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"songs"), 0u);
  ASSERT_NE(Create(volume, u"other"), 0u);
  HANDLE writer = Open(volume, u"songs");
  HANDLE otherWriter = Open(volume, u"other");  // its records lie between the songs
  const CEPROPID album = PropId(3, CEVT_LPWSTR);
  const std::u16string names[] = {u"b", u"a", u"B", u"\u00e9", u"a"};
  std::vector<CEOID> oids;
  for (int i = 0; i < 40; ++i) {
    if (i % 4 == 1) Add(otherWriter, {MakeI4(2, 99), MakeText(1, u"other"), MakeText(5, u"elsewhere")});
    // The numbers repeat after 11 records and the albums after 3, so each sort order has many
    // ties, which both ways of reading must settle alike.
    std::vector<CEPROPVAL> values{MakeI4(2, (i * 7) % 11), MakeText(3, i % 3 ? u"X" : u"Y")};
    if (i % 9 != 4) values.push_back(MakeText(1, names[i % 5]));  // some lack the first sort property
    oids.push_back(Add(writer, values));
  }
  // Removes every sixth record from the first on, that is 0, 6 and so on up to 36. These are 7 of
  // the 40, and the 33 left are the number checked below. The deletions also leave gaps between
  // the record numbers.
  for (std::size_t i = 0; i < oids.size(); i += 6) ASSERT_TRUE(CeDeleteRecord(writer, oids[i]));

  // The empty request asks for all properties. The other one names them out of order, asks for one
  // that no record has and repeats one, so the result must follow the request entry by entry.
  const std::vector<std::vector<CEPROPID>> requests{{}, {album, kName, PropId(9, CEVT_I4), kNumber, kName}};
  const std::vector<SORTORDERSPECEX> sorts{
      MakeSortOrder({{kName, 0}, {album, 0}, {kNumber, 0}}, 0x200),
      MakeSortOrder({{kNumber, CEDB_SORT_DESCENDING}, {kName, 0}}),
      MakeSortOrder({{album, CEDB_SORT_DESCENDING}}),
  };
  for (const std::vector<CEPROPID>& ids : requests) {
    // Creation order and every sort order, in batches of one, of a few and of all.
    std::vector<HANDLE> handles{Open(volume, u"songs")};
    for (const SORTORDERSPECEX& sort : sorts) handles.push_back(Open(volume, u"songs", &sort));
    for (HANDLE db : handles) {
      ASSERT_NE(CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 0), 0u);
      const auto expected = ReadBySeeks(db, ids, {});
      EXPECT_EQ(expected.size(), 33u);
      // 33 records make a last batch of one after eight batches of 4, while 1000 is more than
      // there are.
      for (DWORD batch : {1u, 4u, 1000u}) {
        ASSERT_NE(CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 0), 0u);
        EXPECT_EQ(ReadByBatches(db, ids, {}, batch), expected) << batch;
      }
      // Past the end nothing more is read, and the position stays past the end.
      std::vector<CERECORD> none;
      EXPECT_EQ(CeReadRecordBatch(db, 0, ids, 10, none), 0u);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
      EXPECT_TRUE(none.empty());
      std::vector<CEPROPVAL> values;
      EXPECT_EQ(CeReadRecordProps(db, 0, ids, values), 0u);
    }
    // Value seeks then batches equal on the values, for every key value of the first sort.
    HANDLE byName = handles[1];
    for (const char16_t* name : {u"a", u"b", u"B", u"\u00e9"}) {
      for (const std::vector<CEPROPVAL>& equal :
           {std::vector<CEPROPVAL>{MakeText(1, name)}, std::vector<CEPROPVAL>{MakeText(1, name), MakeText(3, u"X")}}) {
        ASSERT_NE(CeSeekDatabaseEx(byName, CEDB_SEEK_VALUEFIRSTEQUAL, 0, equal), 0u);
        const auto expected = ReadBySeeks(byName, ids, equal);
        for (DWORD batch : {1u, 2u, 1000u}) {
          // The comparison above has moved the handle to the last match, so each batch size needs
          // a new seek to the first one.
          ASSERT_NE(CeSeekDatabaseEx(byName, CEDB_SEEK_VALUEFIRSTEQUAL, 0, equal), 0u);
          EXPECT_EQ(ReadByBatches(byName, ids, equal, batch), expected);
        }
      }
    }
  }
}

TEST_F(Edb, ABatchLeavesThePositionAfterItsLastRecord) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"songs"), 0u);
  HANDLE writer = Open(volume, u"songs");
  const CEOID a1 = Add(writer, {MakeText(1, u"a"), MakeI4(2, 1)});
  const CEOID b = Add(writer, {MakeText(1, u"b")});
  const CEOID a2 = Add(writer, {MakeText(1, u"a"), MakeI4(2, 2)});
  const CEOID c = Add(writer, {MakeText(1, u"c")});
  auto sort = MakeSortOrder({{kName, 0}});
  HANDLE db = Open(volume, u"songs", &sort);
  const CEPROPID ids[] = {kNumber};

  // Stopped by the first record not equal on the values: the position is on it.
  std::vector<CEPROPVAL> a = {MakeText(1, u"a")};
  ASSERT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_VALUEFIRSTEQUAL, 0, a), a1);
  std::vector<CERECORD> read;
  // Ten records are allowed, but the third in sorted order is b, which does not match. The batch
  // ends there with the two a records.
  EXPECT_EQ(CeReadRecordBatch(db, 0, ids, 10, read, a), 2u);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].oid, a2);
  EXPECT_EQ(read[1].values[0].val.lVal, 2);
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_CURRENT, 0), b);
  // The position is already on b, so asking again for records equal to "a" gives none. A caller
  // can therefore repeat the call until it returns 0.
  EXPECT_EQ(CeReadRecordBatch(db, 0, ids, 10, read, a), 0u);  // b is not equal
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));

  // Stopped by the count: on the next record; a record deleted meanwhile is skipped.
  read.clear();
  ASSERT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 0), a1);
  // One record is read and the handle now stands on a2, which is deleted next. The following batch
  // has to go on with b.
  EXPECT_EQ(CeReadRecordBatch(db, 0, ids, 1, read), 1u);
  ASSERT_TRUE(CeDeleteRecord(writer, a2));
  EXPECT_EQ(CeReadRecordBatch(db, 0, ids, 10, read), 2u);
  // The count returned covers the new records, 2, while the list holds 3, because a batch is added
  // behind what is already there.
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1].oid, b);
  // b was written without a number. The requested value is still present in the record, marked as
  // not found, so values and ids stay in step.
  EXPECT_TRUE(read[1].values[0].wFlags & CEDB_PROPNOTFOUND);
  EXPECT_EQ(read[2].oid, c);

  // Past the end, a record added later is read next.
  const CEOID d = Add(writer, {MakeText(1, u"d")});
  read.clear();
  // The batch above ended behind c, and the new record sorts after it. A name that sorts before c
  // would have been placed behind the reader.
  EXPECT_EQ(CeReadRecordBatch(db, 0, ids, 10, read), 1u);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].oid, d);

  // Values that do not follow the sort order, a handle without one, a bad handle.
  std::vector<CEPROPVAL> wrong = {MakeI4(1, 5)};
  EXPECT_EQ(CeReadRecordBatch(db, 0, ids, 10, read, wrong), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The writer handle was opened without a sort order, so there is nothing to match the values
  // against.
  EXPECT_EQ(CeReadRecordBatch(writer, 0, ids, 10, read, a), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(CeReadRecordBatch(reinterpret_cast<HANDLE>(std::intptr_t{12}), 0, ids, 10, read), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // A failed batch appends nothing and leaves the position.
  ASSERT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 0), a1);
  read.clear();
  control_.FailNth(Call::kReadBatch);
  EXPECT_EQ(CeReadRecordBatch(db, 0, ids, 10, read), 0u);
  EXPECT_TRUE(read.empty());
  // The handle is still on the first record, so a caller can repeat a failed batch without losing
  // or doubling records.
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_CURRENT, 0), a1);
}

// A mount may keep an order it has worked out, and this test checks that every way of writing
// makes such an order give way. It mounts the same file twice to have a second writer beside the
// first.
TEST_F(Edb, OrdersKeptByAMountFollowEveryWrite) {
  CEGUID volume = Mount();
  CEGUID other = Mount();
  ASSERT_NE(Create(volume, u"songs"), 0u);
  ASSERT_NE(Create(volume, u"other"), 0u);
  HANDLE writer = Open(volume, u"songs");
  const CEOID b = Add(writer, {MakeText(1, u"b"), MakeI4(2, 1)});
  const CEOID a = Add(writer, {MakeText(1, u"a"), MakeI4(2, 2)});
  const CEOID elsewhere = Add(Open(volume, u"other"), {MakeText(1, u"a")});
  auto byName = MakeSortOrder({{kName, 0}});
  auto byNumber = MakeSortOrder({{kNumber, CEDB_SORT_DESCENDING}});
  // Opens a new handle for each question and closes it again. An order that is right here cannot
  // come from something a handle remembered; it comes from the mount or from the file.
  const auto orderOf = [&](const CEGUID& mount, const char16_t* name, const SORTORDERSPECEX* sort) {
    CEOID oid = 0;
    HANDLE db = CeOpenDatabaseInSession(nullptr, mount, &oid, name, sort, 0, nullptr);
    std::vector<CEOID> order = Order(db);
    CloseHandle(db);
    return order;
  };
  EXPECT_EQ(orderOf(volume, u"songs", &byName), (std::vector<CEOID>{a, b}));
  EXPECT_EQ(orderOf(volume, u"songs", &byNumber), (std::vector<CEOID>{a, b}));
  EXPECT_EQ(orderOf(volume, u"other", &byName), (std::vector<CEOID>{elsewhere}));

  // A write through this mount, through another mount and behind the layer's back.
  std::vector<CEPROPVAL> renamed = {MakeText(1, u"c")};
  ASSERT_NE(CeWriteRecordProps(writer, a, renamed), 0u);
  // The record was first under the name "a" and moves behind b under its new name "c".
  EXPECT_EQ(orderOf(volume, u"songs", &byName), (std::vector<CEOID>{b, a}));
  HANDLE otherWriter = Open(other, u"songs");
  ASSERT_TRUE(CeDeleteRecord(otherWriter, b));
  EXPECT_EQ(orderOf(volume, u"songs", &byName), (std::vector<CEOID>{a}));
  // Seed writes to the volume file without going through either mount. The name "0" sorts before
  // "c", and the number 7 beats the 2 that the renamed record kept, so the new record leads in
  // both orders.
  const CEOID seeded = TestControl::Seed(u"\\test.vol", u"songs", {MakeText(1, u"0"), MakeI4(2, 7)});
  EXPECT_EQ(orderOf(volume, u"songs", &byName), (std::vector<CEOID>{seeded, a}));
  EXPECT_EQ(orderOf(volume, u"songs", &byNumber), (std::vector<CEOID>{seeded, a}));
}

// The two calls with equal times test that one deletion takes one record, the first, and leaves
// its twin.
TEST_F(Edb, DeletingRecordsAsTheCallLogDoes) {
  CEGUID volume = Mount(u"\\pim.vol");
  ASSERT_NE(Create(volume, u"clog.db"), 0u);
  HANDLE writer = Open(volume, u"clog.db");
  auto call = [&](std::uint64_t start, std::uint64_t end) {
    return Add(writer,
               {MakeFileTime(2, winlocale::MakeFileTime(start)), MakeFileTime(3, winlocale::MakeFileTime(end))});
  };
  CEOID first = call(100, 200);
  CEOID twin = call(300, 400);
  CEOID twin2 = call(300, 400);
  CEOID last = call(500, 600);

  // Delete: the first record with equal times, read with CEDB_AUTOINCREMENT.
  HANDLE db = Open(volume, u"clog.db", nullptr, CEDB_AUTOINCREMENT);
  ASSERT_NE(CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 0), 0u);
  CEPROPID ids[] = {kStart, kEnd};
  std::vector<CEPROPVAL> values;
  CEOID deleted = 0;
  for (CEOID oid; (oid = CeReadRecordPropsEx(db, 0, ids, values)) != 0;) {
    if (winlocale::FileTimeValue(values[0].val.filetime) == 300 &&
        winlocale::FileTimeValue(values[1].val.filetime) == 400) {
      // The read has already moved the handle on to the next record, so the deletion uses the oid
      // that the read returned and not the position.
      ASSERT_TRUE(CeDeleteRecord(db, oid));
      deleted = oid;
      break;
    }
  }
  EXPECT_EQ(deleted, twin);
  std::vector<CEOID> left;
  for (const auto& record : TestControl::Records(u"\\pim.vol", u"clog.db")) left.push_back(record.oid);
  EXPECT_EQ(left, (std::vector<CEOID>{first, twin2, last}));
  // The first twin is gone, and its number is not passed on to the second, so deleting it again
  // finds nothing.
  EXPECT_FALSE(CeDeleteRecord(db, twin));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_FOUND));

  // The position moves to the record that takes a deleted one's place.
  ASSERT_EQ(CeSeekDatabaseEx(writer, CEDB_SEEK_BEGINNING, 1), twin2);
  ASSERT_TRUE(CeDeleteRecord(db, twin2));
  // The writer stood on index 1 of first, twin2 and last. After another handle deletes twin2, the
  // same seek by 0 finds the last record, which is now at index 1.
  EXPECT_EQ(CeSeekDatabaseEx(writer, CEDB_SEEK_CURRENT, 0), last);

  // DeleteAll: seek to the beginning and delete until nothing is found.
  HANDLE all = Open(volume, u"clog.db");
  int count = 0;
  // Each deletion moves the next record to the beginning, so the loop seeks there every time.
  // Seeking to a growing index would skip every second record.
  for (CEOID oid; (oid = CeSeekDatabaseEx(all, CEDB_SEEK_BEGINNING, 0)) != 0; ++count)
    ASSERT_TRUE(CeDeleteRecord(all, oid));
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(TestControl::Records(u"\\pim.vol", u"clog.db").empty());
}

TEST_F(Edb, DeletingADatabaseRemovesItsRecords) {
  CEGUID volume = Mount();
  CEOID oid = Create(volume, u"gone");
  HANDLE db = Open(volume, u"gone");
  Add(db, {MakeI4(2, 1)});
  // The handle is closed before its database is deleted.
  Close(db);
  EXPECT_TRUE(CeDeleteDatabaseEx(volume, oid));
  EXPECT_TRUE(TestControl::Databases(u"\\test.vol").empty());
  EXPECT_EQ(Open(volume, u"gone"), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CeDeleteDatabaseEx(volume, oid));
  EXPECT_NE(Create(volume, u"gone"), 0u);
  // The name is free again after the deletion, and the new database starts empty instead of taking
  // over the old record.
  EXPECT_TRUE(TestControl::Records(u"\\test.vol", u"gone").empty());
}

TEST_F(Edb, NotificationsTellOfCreatedChangedAndDeletedRecords) {
  CEGUID volume = Mount();
  CEOID dbOid = Create(volume, u"watched");
  ASSERT_NE(Create(volume, u"other"), 0u);
  std::vector<CENOTIFICATION> heard;
  std::thread::id thread;
  CENOTIFYREQUEST request;
  request.dwParam = 42;
  // The callback writes to local variables of this test, so they are declared before the handle
  // that uses it is opened.
  request.callback = [&](const CENOTIFICATION& n) {
    heard.push_back(n);
    thread = std::this_thread::get_id();
    // The layer may be called from the callback.
    BY_HANDLE_DB_INFORMATION info;
    // The first handle in the list is the watcher, as it is the first one this test opens. Asking
    // about it from inside the callback would hang or fail if the layer still held its lock at
    // that point.
    EXPECT_TRUE(CeGetDBInformationByHandle(handles_.front(), &info));
  };
  HANDLE watcher = Open(volume, u"watched", nullptr, 0, &request);
  ASSERT_NE(watcher, INVALID_HANDLE_VALUE);

  // A second mount of the volume writes; so does the watcher itself.
  CEGUID second = Mount();
  HANDLE writer = Open(second, u"watched");
  CEOID oid = Add(writer, {MakeI4(2, 1)});
  std::vector<CEPROPVAL> change = {MakeI4(2, 2)};
  // A handle also hears of the changes it makes itself, so a program has to expect its own writes
  // among the notifications.
  EXPECT_EQ(CeWriteRecordProps(watcher, oid, change), oid);
  HANDLE other = Open(volume, u"other");
  Add(other, {MakeI4(2, 1)});  // another database: not heard
  EXPECT_TRUE(CeDeleteRecord(writer, oid));

  // The number is checked right after the last write, without waiting or running a dispatcher: the
  // callback has already run on the writing thread when each write returns. Three of the four
  // writes count, as one went to the other database.
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].uType, DB_CEOID_CREATED);
  EXPECT_EQ(heard[1].uType, DB_CEOID_CHANGED);
  EXPECT_EQ(heard[2].uType, DB_CEOID_RECORD_DELETED);
  for (const auto& n : heard) {
    EXPECT_EQ(n.oid, oid);
    EXPECT_EQ(n.oidParent, dbOid);
    EXPECT_EQ(n.dwParam, 42u);
  }
  EXPECT_EQ(thread, std::this_thread::get_id());

  Close(watcher);
  // Closing the watcher ends its notifications, so this write leaves the count at 3.
  Add(writer, {MakeI4(2, 3)});
  EXPECT_EQ(heard.size(), 3u);
}

TEST_F(Edb, TwoMountsOfOneVolumeSeeEachOthersWrites) {
  // The two spellings lead to the same file, yet each mount gets its own id and can be unmounted
  // without the other.
  CEGUID one = Mount(u"\\Shared.vol");
  CEGUID two = Mount(u"\\shared.VOL");
  EXPECT_NE(one, two);
  ASSERT_NE(Create(one, u"db"), 0u);
  auto sort = MakeSortOrder({{kName, 0}});
  HANDLE reader = Open(two, u"db", &sort);  // created through the other mount
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE writer = Open(one, u"db");
  CEOID b = Add(writer, {MakeText(1, u"b")});
  EXPECT_EQ(Order(reader), (std::vector<CEOID>{b}));
  CEOID a = Add(writer, {MakeText(1, u"a")});
  // Reading the order left this handle on b, at index 0. The new record sorts before it and pushes
  // b to index 1, and the handle moves along with its record instead of staying at the index.
  EXPECT_EQ(CeSeekDatabaseEx(reader, CEDB_SEEK_CURRENT, 0), b);  // the position stays on its record
  EXPECT_EQ(Order(reader), (std::vector<CEOID>{a, b}));

  // Unmounting one leaves the other working; the unmounted one's handles fail.
  Unmount(one);
  std::vector<CEPROPVAL> values;
  // The writer was opened through the mount that is gone, so its handle is invalid. The reader
  // belongs to the other mount and still finds both records.
  EXPECT_EQ(CeSeekDatabaseEx(writer, CEDB_SEEK_BEGINNING, 0), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(CeSeekDatabaseEx(reader, CEDB_SEEK_BEGINNING, 0), a);
  EXPECT_EQ(TextAt(reader), u"a");
}

// The parent writes a record, the child checks it and adds another, and the parent then looks for
// that one through a handle that was open the whole time. The child reports through its exit code,
// since a failed check there would not reach the parent's test run.
TEST_F(Edb, AnotherProcessSeesTheWrites) {
  CEGUID volume = Mount(u"\\pim.vol");
  ASSERT_NE(Create(volume, u"clog.db"), 0u);
  HANDLE db = Open(volume, u"clog.db");
  Add(db, {MakeText(1, u"from the parent")});
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A fresh connection in another process, as the music player or a tool would have.
    auto records = TestControl::Records(u"\\pim.vol", u"clog.db");
    bool ok = records.size() == 1 && records[0].values[0].val.lpwstr == u"from the parent";
    // The test face names the volume by its path, so the child does not use the mount and handle
    // it inherited. An SQLite connection must not be carried across a fork.
    TestControl::Seed(u"\\pim.vol", u"clog.db", {MakeText(1, u"from the child")});
    // Ends the child at once. A normal return would run TearDown in the child as well and delete
    // the directory that the parent is still using.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Waiting for the child above makes this order certain: its record is written before the parent
  // looks at the end.
  ASSERT_NE(CeSeekDatabaseEx(db, CEDB_SEEK_END, 0), 0u);
  EXPECT_EQ(TextAt(db), u"from the child");
}

TEST_F(Edb, SqlMetacharactersInNamesAndTextsAreOnlyData) {
  const char16_t* volumePath = u"\\it's; DROP TABLE props; --.vol";
  CEGUID volume = Mount(volumePath);
  const std::u16string name = u"x'); DROP TABLE dbs;--";
  ASSERT_NE(Create(volume, name), 0u);
  ASSERT_NE(Create(volume, u"%_\"[a]`\\"), 0u);
  HANDLE db = Open(volume, name.c_str());
  ASSERT_NE(db, INVALID_HANDLE_VALUE);
  const std::u16string texts[] = {u"' OR '1'='1", u"\"; DELETE FROM records; --", u"%", u"_", u"a\0b"};
  for (const auto& text : texts) Add(db, {MakeText(1, std::u16string(text))});
  // The length is given because the text contains a zero unit, which would end it early: 3 units,
  // the zero and 6 more make 10.
  Add(db, {MakeText(1, std::u16string(u"nul\0inside", 10))});

  auto sort = MakeSortOrder({{kName, 0}});
  HANDLE sorted = Open(volume, name.c_str(), &sort);
  // As a pattern in SQL this text would match every record. Here it must match the one record that
  // holds exactly this character, so the search for a next match below finds nothing.
  std::vector<CEPROPVAL> like = {MakeText(1, u"%")};
  ASSERT_NE(CeSeekDatabaseEx(sorted, CEDB_SEEK_VALUEFIRSTEQUAL, 0, like), 0u);
  EXPECT_EQ(TextAt(sorted), u"%");
  EXPECT_EQ(CeSeekDatabaseEx(sorted, CEDB_SEEK_VALUENEXTEQUAL, 0, like), 0u);

  EXPECT_EQ(TestControl::Databases(volumePath), (std::vector<std::u16string>{name, u"%_\"[a]`\\"}));
  auto records = TestControl::Records(volumePath, name);
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0].values[0].val.lpwstr, u"' OR '1'='1");
  EXPECT_EQ(records[5].values[0].val.lpwstr, std::u16string(u"nul\0inside", 10));
  // The volume holds a database whose name begins with x. Asking for "x" finds nothing, so the
  // name is compared as a whole and not cut at the quote.
  EXPECT_TRUE(TestControl::Records(volumePath, u"x").empty());
}

TEST_F(Edb, TestFaceFailsChosenCallsAndCountsThem) {
  // The plan is set before the first mount, which therefore counts as the first call and succeeds.
  // The second one fails with the given error and is counted all the same.
  control_.FailNth(Call::kMount, 2, ERROR_FILE_NOT_FOUND);
  CEGUID volume = Mount();
  CEGUID failed;
  EXPECT_FALSE(CeMountDBVolEx(&failed, u"\\test.vol", nullptr, OPEN_ALWAYS));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(control_.CallCount(Call::kMount), 2);
  ASSERT_NE(Create(volume, u"db"), 0u);
  HANDLE db = Open(volume, u"db");

  // Without a number the plan hits the next call. The record is then really absent, so the failure
  // takes the place of the write and does not follow it.
  control_.FailNth(Call::kWrite);
  std::vector<CEPROPVAL> values = {MakeI4(2, 1)};
  EXPECT_EQ(CeWriteRecordProps(db, 0, values), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
  EXPECT_TRUE(TestControl::Records(u"\\test.vol", u"db").empty());
  CEOID oid = Add(db, values);

  // This plan stays in force until it is switched off, so both deletions fail and are counted, and
  // the record is still there afterwards.
  control_.FailEvery(Call::kDeleteRecord, true);
  EXPECT_FALSE(CeDeleteRecord(db, oid));
  EXPECT_FALSE(CeDeleteRecord(db, oid));
  control_.FailEvery(Call::kDeleteRecord, false);
  EXPECT_EQ(control_.CallCount(Call::kDeleteRecord), 2);
  EXPECT_EQ(TestControl::Records(u"\\test.vol", u"db").size(), 1u);

  control_.FailNth(Call::kSeek, 1, ERROR_SEEK);
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 0), 0u);
  // The planned failure is used up by the call above, so the same seek now succeeds.
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_BEGINNING, 0), oid);
  control_.FailNth(Call::kOpenDatabase);
  EXPECT_EQ(Open(volume, u"db"), INVALID_HANDLE_VALUE);
  control_.FailNth(Call::kRead);
  std::vector<CEPROPVAL> read;
  EXPECT_EQ(CeReadRecordProps(db, 0, {}, read), 0u);
}

TEST_F(Edb, TestFaceSeedsRecordsThatOpenHandlesSee) {
  // Creates the volume and the database when they do not exist yet, so a test can prepare data
  // before the code under test mounts anything. No mount stays open afterwards, as the count below
  // shows.
  CEOID first = TestControl::Seed(u"\\pim.vol", u"clog.db", {MakeFileTime(2, winlocale::MakeFileTime(7))});
  ASSERT_NE(first, 0u);
  EXPECT_EQ(control_.OpenMounts(), 0);
  CEGUID volume = Mount(u"\\pim.vol", OPEN_EXISTING);
  HANDLE db = Open(volume, u"clog.db");
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_END, 0), first);
  CEOID second = TestControl::Seed(u"\\pim.vol", u"clog.db", {MakeFileTime(2, winlocale::MakeFileTime(8))});
  // The handle was opened before this record was seeded and still finds it, as the new last one.
  EXPECT_EQ(CeSeekDatabaseEx(db, CEDB_SEEK_END, 0), second);
  // Seeding does not count as a write, so a test can prepare data without upsetting the calls it
  // wants to count.
  EXPECT_EQ(control_.CallCount(Call::kWrite), 0);
  EXPECT_EQ(TestControl::VolumeFile(u"\\pim.vol"), root_ / "pim.vol");
}

TEST_F(Edb, HandlesAreCheckedAndClosedOnce) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"db"), 0u);
  HANDLE session = CeCreateSession(volume);
  ASSERT_NE(session, INVALID_HANDLE_VALUE);
  // Sessions and databases share one handle type, so the kind is checked on use and a seek through
  // a session is refused.
  EXPECT_EQ(CeSeekDatabaseEx(session, CEDB_SEEK_BEGINNING, 0), 0u);  // a session is no database
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(CloseHandle(session));
  EXPECT_FALSE(CloseHandle(session));
  EXPECT_EQ(CeCreateSession(CEGUID{}), INVALID_HANDLE_VALUE);
  CEGUID other = Mount(u"\\other.vol");
  HANDLE otherSession = CeCreateSession(other);
  handles_.push_back(otherSession);
  CEOID oid = 0;
  // The session belongs to the other volume, so it cannot open a database here although the name
  // exists.
  EXPECT_EQ(CeOpenDatabaseInSession(otherSession, volume, &oid, u"db", nullptr, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(CeUnmountDBVol(CEGUID{}));
}

TEST_F(Edb, ConcurrentWritersFromThreads) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"db"), 0u);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread mounts the volume for itself and closes its own handle and mount, outside the
      // lists of the fixture, which are not made for use from several threads.
      CEGUID own;
      ASSERT_TRUE(CeMountDBVolEx(&own, u"\\test.vol", nullptr, OPEN_EXISTING));
      HANDLE db = CeOpenDatabaseInSession(nullptr, own, nullptr, u"db", nullptr, 0, nullptr);
      for (int i = 0; i < 25; ++i) {
        // A hundred numbers lie between the starting values of the threads and each uses 25 of
        // them, so no two records hold the same number.
        std::vector<CEPROPVAL> values = {MakeI4(2, t * 100 + i)};
        EXPECT_NE(CeWriteRecordProps(db, 0, values), 0u);
      }
      CloseHandle(db);
      CeUnmountDBVol(own);
    });
  // All threads must have ended before the count is taken. 4 threads with 25 records each make
  // 100, so a write lost between them would show.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(TestControl::Records(u"\\test.vol", u"db").size(), 100u);
}

}  // namespace

namespace {

// Runs `sql` on the volume file behind the layer's back.
void RunOnFile(const std::filesystem::path& file, const char* sql) {
  // Opens a connection of its own, so the layer learns of the change only from the file. It closes
  // again when the function returns.
  sqlite::Connection connection(file, "test");
  connection.Execute(sql);
}

}  // namespace

TEST_F(Edb, AWriteResortsOnlyItsOwnDatabase) {
  CEGUID volume = Mount();
  ASSERT_NE(Create(volume, u"songs"), 0u);
  ASSERT_NE(Create(volume, u"albums"), 0u);
  HANDLE songs = Open(volume, u"songs");
  HANDLE albums = Open(volume, u"albums");
  const CEOID b = Add(songs, {MakeText(1, u"b")});
  const CEOID a = Add(songs, {MakeText(1, u"a")});
  const CEOID y = Add(albums, {MakeText(1, u"y")});
  auto byName = MakeSortOrder({{kName, 0}});
  HANDLE songsByName = Open(volume, u"songs", &byName);
  HANDLE albumsByName = Open(volume, u"albums", &byName);
  EXPECT_EQ(Order(songsByName), (std::vector<CEOID>{a, b}));
  EXPECT_EQ(Order(albumsByName), (std::vector<CEOID>{y}));
  // Notes the number of sorts so far. The checks below look at the difference, so they do not
  // depend on what was sorted before this point.
  const int sorted = control_.SortedOrders();

  const CEOID x = Add(albums, {MakeText(1, u"x")});
  EXPECT_EQ(Order(songsByName), (std::vector<CEOID>{a, b}));
  // The write went to the albums, so the order of the songs is reused and the count stays. The
  // next read of the albums has to sort once.
  EXPECT_EQ(control_.SortedOrders(), sorted);
  EXPECT_EQ(Order(albumsByName), (std::vector<CEOID>{x, y}));
  EXPECT_EQ(control_.SortedOrders(), sorted + 1);

  // Through another mount too.
  CEGUID other = Mount();
  // The deletion comes through a second mount, and the first one still has to notice it for the
  // albums alone: one more sort, 2 in all.
  ASSERT_TRUE(CeDeleteRecord(Open(other, u"albums"), y));
  EXPECT_EQ(Order(songsByName), (std::vector<CEOID>{a, b}));
  EXPECT_EQ(Order(albumsByName), (std::vector<CEOID>{x}));
  EXPECT_EQ(control_.SortedOrders(), sorted + 2);
}

TEST_F(Edb, AStoredOrderServesANewMountAndFollowsEveryWrite) {
  auto byName = MakeSortOrder({{kName, 0}, {kNumber, CEDB_SORT_DESCENDING}});
  // Every call mounts the volume anew and unmounts it again. Nothing kept in memory by an earlier
  // mount can help, so an order that is not sorted again must have come from the volume.
  const auto orderOnANewMount = [&]() { return OrderThenUnmount(Mount(), byName); };
  CEGUID writer = Mount();
  ASSERT_NE(Create(writer, u"songs"), 0u);
  HANDLE songs = Open(writer, u"songs");
  const CEOID c = Add(songs, {MakeText(1, u"c"), MakeI4(2, 1)});
  const CEOID a1 = Add(songs, {MakeText(1, u"a"), MakeI4(2, 1)});
  const CEOID none = Add(songs, {MakeI4(2, 4)});
  const CEOID a2 = Add(songs, {MakeText(1, u"a"), MakeI4(2, 2)});

  const int sorted = control_.SortedOrders();
  EXPECT_EQ(orderOnANewMount(), (std::vector<CEOID>{none, a2, a1, c}));
  EXPECT_EQ(control_.SortedOrders(), sorted + 1);
  EXPECT_EQ(orderOnANewMount(), (std::vector<CEOID>{none, a2, a1, c}));
  EXPECT_EQ(control_.SortedOrders(), sorted + 1);  // read back, not sorted again

  struct Step {
    const char* what;
    std::function<void()> write;
    std::vector<CEOID> order;
  };
  CEOID b = 0;
  std::vector<CEPROPVAL> renamed = {MakeText(1, u"d")};
  std::vector<CEPROPVAL> removed = {CEPROPVAL{kName, 0, CEDB_PROPDELETE, {}}};
  // The steps build on each other. Oid 0 stands for the inserted record, whose number is unknown
  // until the first step has run. The renamed a2 moves behind c. Once c has lost its name, it
  // joins the other nameless record and comes second there, since its number 1 follows 4 in
  // descending order.
  const std::vector<Step> steps = {
      {"insert", [&] { b = Add(songs, {MakeText(1, u"b")}); }, {none, a2, a1, 0, c}},
      {"key changed", [&] { ASSERT_NE(CeWriteRecordProps(songs, a2, renamed), 0u); }, {none, a1, 0, c, a2}},
      {"key removed", [&] { ASSERT_NE(CeWriteRecordProps(songs, c, removed), 0u); }, {none, c, a1, 0, a2}},
      {"delete", [&] { ASSERT_TRUE(CeDeleteRecord(songs, a1)); }, {none, c, 0, a2}},
  };
  for (const Step& step : steps) {
    step.write();
    std::vector<CEOID> expected = step.order;
    // The placeholder is replaced after the write, when b has its real number. The list is copied
    // first because the steps are constant.
    std::replace(expected.begin(), expected.end(), CEOID{0}, b);
    EXPECT_EQ(orderOnANewMount(), expected) << step.what;
  }
}

// Storing an order only saves later work: while another process writes to
// the volume the order is read right and simply not stored.
TEST_F(Edb, AnOrderIsNotStoredWhileAnotherWriterHoldsTheVolume) {
  const auto [a, b] = CreateSongsBThenA(Mount());
  auto byName = MakeSortOrder({{kName, 0}});
  const int sorted = control_.SortedOrders();
  {
    CEGUID reader = Mount();
    sqlite::Connection writer(TestControl::VolumeFile(u"\\test.vol"), "another process");
    // Holds the write lock of the volume until the end of this block, so the order can be read and
    // sorted but not saved. The transaction is declared last and thus ends before its connection
    // closes.
    sqlite::WriteTransaction holding(writer);
    EXPECT_EQ(OrderThenUnmount(reader, byName), (std::vector<CEOID>{a, b}));
  }
  EXPECT_EQ(OrderThenUnmount(Mount(), byName), (std::vector<CEOID>{a, b}));
  EXPECT_EQ(control_.SortedOrders(), sorted + 2);  // sorted again: the first was not stored
  // The second read could store its order, so this third one finds it and the number of sorts
  // stays at 2.
  EXPECT_EQ(OrderThenUnmount(Mount(), byName), (std::vector<CEOID>{a, b}));
  EXPECT_EQ(control_.SortedOrders(), sorted + 2);
}

TEST_F(Edb, AVolumeWithoutStoredOrdersOrWithADamagedOneStillSorts) {
  CEGUID volume = Mount();
  const auto [a, b] = CreateSongsBThenA(volume);
  auto byName = MakeSortOrder({{kName, 0}});
  EXPECT_EQ(Order(Open(volume, u"songs", &byName)), (std::vector<CEOID>{a, b}));
  // Close removes the handle from the list, so the loop walks over a copy. Walking the list itself
  // would use positions that the removal has made invalid.
  for (HANDLE handle : std::vector<HANDLE>(handles_)) Close(handle);
  Unmount(volume);
  const std::filesystem::path file = TestControl::VolumeFile(u"\\test.vol");

  // Damaged: entries cut short, or naming an order that does not fit the sort.
  for (const char* damage :
       {"UPDATE sort_orders SET entries = substr(entries, 1, length(entries) - 3)",
        "UPDATE sort_orders SET entries = x'01000000'", "UPDATE sort_orders SET entries = x'0200000009000000'"}) {
    RunOnFile(file, damage);
    // The damage is done while nothing is mounted, so this new mount meets the damaged entry first
    // and must fall back to sorting. The order is right in each round, whatever the stored bytes
    // say.
    volume = Mount();
    EXPECT_EQ(Order(Open(volume, u"songs", &byName)), (std::vector<CEOID>{a, b})) << damage;
    for (HANDLE handle : std::vector<HANDLE>(handles_)) Close(handle);
    Unmount(volume);
  }

  // A volume made before orders were stored opens, sorts and takes writes.
  RunOnFile(file, "DROP TABLE sort_orders; DROP TABLE db_versions; UPDATE edb_volume SET version = 1");
  volume = Mount();
  HANDLE sorted = Open(volume, u"songs", &byName);
  EXPECT_EQ(Order(sorted), (std::vector<CEOID>{a, b}));
  // The name "0" sorts before "a", so the handle that is already open must show the new record in
  // front. This proves that sorting goes on after a write even on a volume that began without the
  // two tables.
  const CEOID first = Add(Open(volume, u"songs"), {MakeText(1, u"0")});
  EXPECT_EQ(Order(sorted), (std::vector<CEOID>{first, a, b}));
}
