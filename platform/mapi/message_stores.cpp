#include "platform/mapi/message_stores.h"

#include "platform/mapi/test_control.h"
#include "platform/stand_in/stand_in.h"

namespace mapi {

namespace {

struct Stores {
  std::vector<std::u16string> names;
  bool logonFails = false;
};

stand_in::StandIn<Stores>& TheStores() {
  static stand_in::StandIn<Stores> stores;
  return stores;
}

}  // namespace

std::optional<std::vector<std::u16string>> MessageStoreNames() {
  auto stores = TheStores().Lock();
  if (stores.test().logonFails) return std::nullopt;
  return stores.test().names;
}

namespace testing {

Control::~Control() { TheStores().Reset(); }
void Control::SetStoreNames(std::vector<std::u16string> names) { TheStores().Lock().test().names = std::move(names); }
void Control::FailLogon(bool fail) { TheStores().Lock().test().logonFails = fail; }

}  // namespace testing

}  // namespace mapi
