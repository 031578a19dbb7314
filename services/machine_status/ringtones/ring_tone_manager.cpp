/*
 * Lists, previews and selects ring tones through the platform's sound functions. The preview
 * handle links playing and stopping: non-zero means a sound is open, and starting another,
 * stopping or destroying the manager closes it. A failed query gives an empty list or an empty
 * tone instead of an exception.
 */
#include "services/machine_status/ringtones/ring_tone_manager.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace Lumvik::Services::Ringtones {
namespace {

constexpr const char16_t* kDecoderLibrary = u"WMA9ProDecoder.dll";
constexpr std::int32_t kRingToneEvent = sound::SND_EVENT_RINGTONELINE1;
constexpr std::int32_t kTraceLevel = 0;

RingTone RingToneOf(const sound::SNDFILEINFO& record) {
  return RingTone{BString(record.szDisplayName), BString(record.szPathName)};
}

}  // namespace

RingToneManager::RingToneManager(LogPtr log)
    : m_Log(std::move(log)), m_Decoder(library::LoadLibrary(kDecoderLibrary)) {}

RingToneManager::~RingToneManager() {
  StopPlayingRingtone();
  if (m_Decoder) library::FreeLibrary(m_Decoder);
}

RingToneCollection* RingToneManager::GetAllRingtones() {
  auto ringTones = std::make_shared<std::vector<RingTone>>();
  sound::SNDFILEINFO* records = nullptr;
  int count = 0;
  if (sound::SndGetSoundFileList(kRingToneEvent, sound::SND_LOCATION_ALL, &records, &count) >= 0) {
    for (int i = 0; i < count; ++i) {
      if (records[i].sstType == sound::SND_SOUNDTYPE_FILE) ringTones->push_back(RingToneOf(records[i]));
    }
    // The record array is allocated by the call and belongs to the caller after a success, so it
    // is freed here once the loop is done with it.
    std::free(records);
  }
  auto* collection = new RingToneCollection(std::move(ringTones));
  IntrusiveAddRef(collection);
  return collection;
}

void RingToneManager::PlayRingtone(const RingTone& ringTone) {
  LogLine(m_Log, kTraceLevel, u"Ringtones: Playing ", ringTone.FilePath, u"\n");
  if (m_Preview) StopPlayingRingtone();
  LogLine(m_Log, kTraceLevel, u"Ringtones: SndOpen\n");
  const std::u16string path(ringTone.FilePath.view());
  if (sound::SndOpen(path.c_str(), &m_Preview) >= 0 && m_Preview) {
    LogLine(m_Log, kTraceLevel, u"Ringtones: SndPlayAsync\n");
    // Playing goes on after this call returns, so the handle stays open until the next play, stop
    // or destruction closes it.
    sound::SndPlayAsync(m_Preview, 0);
  } else {
    m_Preview = 0;
  }
  LogLine(m_Log, kTraceLevel, u"Ringtones: Done PlayRington\n");
}

void RingToneManager::StopPlayingRingtone() {
  // A second call finds zero here and only logs, which lets the destructor call this whether or
  // not a preview was open.
  if (m_Preview) {
    LogLine(m_Log, kTraceLevel, u"Ringtones: SndClose\n");
    sound::SndClose(m_Preview);
    m_Preview = 0;
    LogLine(m_Log, kTraceLevel, u"Ringtones: SndStop\n");
    sound::SndStop(sound::SND_SCOPE_PROCESS, 0);
  }
  LogLine(m_Log, kTraceLevel, u"Ringtones: Done StopPlayingRingtone\n");
}

RingTone RingToneManager::GetCurrentRingtone() {
  LogLine(m_Log, kTraceLevel, u"Ringtones: GetCurrentRingtone\n");
  sound::SNDFILEINFO record{};
  if (sound::SndGetSound(kRingToneEvent, &record) < 0) return RingTone{};
  return RingToneOf(record);
}

void RingToneManager::SetCurrentRingtone(const RingTone& ringTone) {
  LogLine(m_Log, kTraceLevel, u"Ringtones: SetCurrentRingtone\n");
  const std::u16string_view path = ringTone.FilePath.view();
  if (path.size() > static_cast<std::size_t>(kMaximumPathLength)) {
    throw std::invalid_argument("RingToneManager::SetCurrentRingtone was passed a path longer than 259 characters.");
  }
  sound::SNDFILEINFO record{};
  // The copy adds no terminating zero; the zero-filled record provides it, which is why the length
  // has to be checked before this. The display name stays empty.
  path.copy(record.szPathName, path.size());
  record.sstType = sound::SND_SOUNDTYPE_FILE;
  sound::SndSetSound(kRingToneEvent, &record, false);
}

}  // namespace Lumvik::Services::Ringtones
