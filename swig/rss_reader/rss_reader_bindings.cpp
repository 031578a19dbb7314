// The news ticker as page scripts see it: the message record and the three
// readers.
#include "foundation/binding/binding.h"
#include "platform/lua/guard.h"
#include "services/rss/kqmx_policy.h"
#include "services/rss/qvh_policy.h"
#include "services/rss/registry_policy.h"
#include "services/rss/rss_reader.h"
#include "swig/machine_status/machine_status_module.h"
#include "swig/machine_status/registryvalue_classes.h"
#include "swig/rss_reader/rss_reader_module.h"

namespace Lumvik::Bindings {

namespace {

using Qor::Services::RSSReader::RSSInfo;
using Qor::Services::RSSReader::RSSReaderBase;
using swigrt::Class;
using KqmxReader = RSSReaderBase<Qor::Services::RSSReader::RSSReader_API>;
using QvhReader = RSSReaderBase<Qor::Services::RSSReader::RSSReader_API_Qvh>;
using RegistryReader = RSSReaderBase<Qor::Services::RSSReader::RSSReader_Registry>;

// --- the message: every field readable and writable ---
template <auto Field>
auto GetField(RSSInfo& info) {
  // The return type auto drops the reference, so a script gets a copy of the field; changing the
  // record takes an assignment, which runs SetField.
  return info.*Field;
}
// The member expression has a reference type, for instance int& for an int field. Stripping the
// reference makes value a plain int, a copy this function owns and may move from.
template <auto Field>
void SetField(RSSInfo& info, std::remove_cvref_t<decltype(std::declval<RSSInfo&>().*Field)> value) {
  info.*Field = std::move(value);
}
// The field is a template argument, so each one gets its own pair of plain functions and needs no
// lookup by name at run time.
template <auto Field>
void AddField(Class<RSSInfo>& cls, const char* name) {
  cls.Property<GetField<Field>, SetField<Field>>(name);
}

// RSSInfo gets no Constructor: a script receives the message from a reader and does not make one.
void DefineMessage() {
  Class<RSSInfo> info("RSSInfo", "Qor::Services::RSSReader::RSSInfo *");
  AddField<&RSSInfo::strTitle>(info, "strTitle");
  AddField<&RSSInfo::strDescription>(info, "strDescription");
  AddField<&RSSInfo::strOtherInfo>(info, "strOtherInfo");
  AddField<&RSSInfo::strImagePath>(info, "strImagePath");
  AddField<&RSSInfo::nScrollSpeed>(info, "nScrollSpeed");
  AddField<&RSSInfo::IsRed>(info, "IsRed");
  AddField<&RSSInfo::iScrollTime>(info, "iScrollTime");
}

// --- the readers ---
template <class Reader>
void DefineReader(const char* scriptName, const char* readable) {
  // The three readers are instances of one template and differ in their policy, so a single
  // function gives them the same face. The attribute EnableRSS stands for the member
  // EnableOnHomeScreen.
  Class<Reader>(scriptName, readable)
      .Constructor(swigrt::Construct<Reader>)
      .template Method<&Reader::Init>("Init")
      .template Method<&Reader::Start>("Start")
      .template Method<&Reader::Stop>("Stop")
      .template Method<&Reader::Launch>("Launch")
      .template ReadOnly<DependentValue<&Reader::EnableOnHomeScreen>>("EnableRSS")
      .template Event<&Reader::onMessageInfoChange>("onMessageInfoChange");
}

const swigrt::ModuleDefinition& RSSReaderModule() {
  // Runs on the first call only. The classes are defined before TypeOf collects them. The closing
  // RunsTheSetter, which the messaging module does not set, concerns assignments to read-only
  // attributes such as EnableRSS.
  static const swigrt::ModuleDefinition module = [] {
    DefineMessage();
    DefineRegistryValueClasses();  // EnableRSS is a device-status value
    // The script name ends in Kqmx although the C++ policy is plain RSSReader_API; page scripts
    // depend on the first text.
    DefineReader<KqmxReader>("RSSReader_API_Kqmx",
                             "Qor::Services::RSSReader::RSSReaderBase<Qor::Services::RSSReader::RSSReader_API > *");
    DefineReader<QvhReader>("RSSReader_API_Qvh",
                            "Qor::Services::RSSReader::RSSReaderBase<Qor::Services::RSSReader::RSSReader_API_Qvh > *");
    DefineReader<RegistryReader>(
        "RSSReader_Registry",
        "Qor::Services::RSSReader::RSSReaderBase<Qor::Services::RSSReader::RSSReader_Registry > *");
    // EnableRSS's class is machine_status_svc's (with its read-only text), so
    // this module does not list it among its own.
    return swigrt::ModuleDefinition{"RSSReader_svc",
                                    {swigrt::TypeOf<RSSInfo>(), swigrt::TypeOf<KqmxReader>(),
                                     swigrt::TypeOf<QvhReader>(), swigrt::TypeOf<RegistryReader>()},
                                    {},
                                    {},
                                    swigrt::ReadOnlyAssignment::RunsTheSetter};
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, RSSReaderModule()); }

}  // namespace

// The guard encloses the first-call building of the classes too, so an exception from it does not
// cross Lua's C frames.
int OpenRSSReader(lua_State* L) { return LuaGuarded<OpenModule>(L); }

}  // namespace Lumvik::Bindings
