// A contacts database on a fresh device root, the test thread as its UI
// thread, the "Contacts" logger recorded and the store's test face.
#pragma once

#include <gtest/gtest.h>

#include "services/contacts/poom_database.h"
#include "services/contacts/poom_where_condition.h"
#include "tests/support/pim_fixture.h"
#include "tests/support/recording_log.h"
#include "tests/support/ui_thread.h"

namespace contacts_test {

using namespace Lumvik::services::contacts;
using pim::testing::Call;
using pim::testing::TestControl;

class ContactsFixture : public PimRootFixture {
 protected:
  void SetUp() override {
    PimRootFixture::SetUp();
    PoomDatabase::SetLog(log_.Logger(u"Contacts"));
  }
  void TearDown() override {
    DestroyContactDatabaseForTesting();
    PoomDatabase::SetLog(nullptr);
    PimRootFixture::TearDown();
  }

  PoomDatabase& Database() { return PoomDatabase::Instance(); }
  std::uint32_t FavouriteId() { return GetContactField(QorFavorite).propertyId; }

  // A contact added behind the database's back.
  pim::Oid Add(const char16_t* first, const char16_t* last, bool favourite = false) {
    Database();  // creates the named properties
    std::vector<pim::PropValue> values{{GetContactField(FirstName).propertyId, false, std::u16string(first)},
                                       {GetContactField(LastName).propertyId, false, std::u16string(last)}};
    if (favourite) values.push_back({FavouriteId(), false, true});
    return control_.AddContact(std::move(values));
  }

  static PoomWhereCondition Condition(ContactPropertyID field, BString value) {
    PoomWhereCondition condition;
    condition.SetCondition(GetContactField(field).name, Lumvik::database::Equals, std::move(value));
    return condition;
  }
  static PoomWhereCondition Favourites() {
    PoomWhereCondition condition;
    condition.SetCondition(GetContactField(QorFavorite).name, Lumvik::database::Equals, true);
    return condition;
  }

  MainDispatcher ui_;
  lumvik_test::RecordingLog log_;
  TestControl control_;
};

}  // namespace contacts_test
