/*
 * Copies the ticker program's registry values into the reader's RSSInfo, once in Init and again on
 * each Id change between Start and Stop. Launch hands the current Id back to the same program.
 */
#include "services/rss/registry_policy.h"

#include <memory>
#include <string>

#include "platform/registry/registry.h"
#include "platform/text/utf.h"
#include "services/rss/ticker_program.h"
#include "services/rss/ticker_trace.h"

namespace Qor::Services::RSSReader {

RSSReader_Registry::RSSReader_Registry(RegistryKeyPtr settings)
    : m_Title(settings, u"Title"),
      m_Description(settings, u"Description"),
      m_DateTime(settings, u"DateTime"),
      m_Image(settings, u"Image"),
      m_Channel(settings, u"Channel"),
      m_Id(settings, u"Id"),
      m_Enable(settings, u"Enable"),
      m_TickerProgram(
          std::make_shared<Lumvik::Services::RegistryKey>(winreg::HKEY_LOCAL_MACHINE, BString(kVqzTickerKey)),
          u"launch") {}

// Drops the Id connection only; a reader deleted without Stop leaves Enable at 1.
RSSReader_Registry::~RSSReader_Registry() { m_Id.DisconnectMember(this, &RSSReader_Registry::Fetch); }

bool RSSReader_Registry::Init(RSSInfo& info) {
  StartTickerProgram(m_TickerProgram.GetValue(), u"hidden");
  m_Info = &info;
  // Picks up a message that is already in the registry, without waiting for the next Id change.
  Fetch();
  return true;
}

void RSSReader_Registry::Start() {
  // Connected before Enable is set, so an Id written in answer to Enable is not missed.
  m_Id.ConnectMember(this, &RSSReader_Registry::Fetch);
  m_Enable.SetValue(1);
}

void RSSReader_Registry::Stop() {
  m_Enable.SetValue(0);
  m_Id.DisconnectMember(this, &RSSReader_Registry::Fetch);
}

void RSSReader_Registry::Launch() {
  // The stored value is unsigned but is written as signed: 4294967295 becomes "-1".
  const std::string id = std::to_string(static_cast<std::int32_t>(m_Id.GetValue()));
  StartTickerProgram(m_TickerProgram.GetValue(), text::Utf8ToUtf16(id));
}

void RSSReader_Registry::Fetch() {
  if (!m_Info) return;
  RSSInfo& info = *m_Info;
  info.strTitle = m_Channel.GetValue();
  info.strDescription = m_Title.GetValue() + m_Description.GetValue();
  info.strOtherInfo = m_DateTime.GetValue();
  info.strImagePath = m_Image.GetValue();
  TraceTexts(info);
  // The message has been overwritten by now even when both texts are empty; just the event is held
  // back.
  if (info.strDescription.length() > 0) OnDataChanged.Invoke();
}

}  // namespace Qor::Services::RSSReader
