// A call log and a contacts store on a fresh device root, the test thread as
// the UI thread, with the call log's and the store's test faces.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "platform/phone/call_log_test_control.h"
#include "services/contacts/poom_database.h"
#include "tests/support/pim_fixture.h"
#include "tests/support/ui_thread.h"

class CallLogFixture : public PimRootFixture {
 protected:
  void TearDown() override {
    Lumvik::services::contacts::DestroyContactDatabaseForTesting();
    PimRootFixture::TearDown();
  }

  // A contact with a first name and a mobile number, added behind the contacts database's back.
  void AddContact(const char16_t* firstName, const char16_t* mobileNumber) {
    using Lumvik::services::contacts::GetContactField;
    Lumvik::services::contacts::PoomDatabase::Instance();  // creates the named properties
    contacts_.AddContact(
        {{GetContactField(Lumvik::services::contacts::FirstName).propertyId, false, std::u16string(firstName)},
         {GetContactField(Lumvik::services::contacts::MobileTelephoneNumber).propertyId, false,
          std::u16string(mobileNumber)}});
  }

  using Calls = phone::testing::CallLogControl;

  MainDispatcher ui_;
  pim::testing::TestControl contacts_;
  Calls calls_;
};
