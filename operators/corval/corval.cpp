/*
 * Asks the photo library for an item's status through a bound export, and maps location numbers to
 * programs to launch. The status call gets a zeroed buffer, of which only the leading 32-bit value
 * is used.
 */
#include "operators/corval/corval.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process/process.h"

namespace Lumvik::Operators::Corval {

namespace {

constexpr std::size_t kStatusBufferBytes = 516;
using UploadStatusCall = std::int32_t (*)(const char16_t* itemName, void* status);

}  // namespace

std::int32_t CorvalPhotos::GetStatus(std::u16string_view itemName) { return GetStatus(itemName, CorvalPhotoLibrary()); }

std::int32_t CorvalPhotos::GetStatus(std::u16string_view itemName, OutsideLibrary& library) {
  alignas(std::int32_t) std::array<unsigned char, kStatusBufferBytes> status{};
  const auto getStatus = library.BindAs<UploadStatusCall>(u"PAPIGetUploadStatus");
  const std::u16string name(itemName);  // the library wants a terminated text
  // A zero return means failure here, so the buffer is read only after a nonzero one.
  if (!getStatus || getStatus(name.c_str(), status.data()) == 0) return -1;
  std::int32_t first = 0;
  // Copying the bytes avoids reading a char array through an integer pointer, which the aliasing
  // rules forbid.
  std::memcpy(&first, status.data(), sizeof first);
  return first;
}

void Corval::NavigateTo(std::int32_t location) {
  switch (location) {
    case CorvalLocation::CallPlan:
      process::LaunchArguments(u"\\Application Data\\Vrd_APP\\Vrd_CALLPLAN.exe", {});
      break;
    case CorvalLocation::DeviceStatus:
      process::LaunchArguments(u"\\Application Data\\Vrd_APP\\Vrd_OPT.exe", {u"MYPHONE"});
      break;
    case CorvalLocation::MyDocuments: process::LaunchArguments(u"fexplore.exe", {u"\\My Documents"}); break;
    default: break;  // the home tab and unknown locations have no program
  }
}

}  // namespace Lumvik::Operators::Corval
