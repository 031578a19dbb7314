// CHalvekBootstrap: the Halvek edition's first-use bootstrap. It posts the
// phone's identity (MEID, MSISDN, NAI) as a form to a location the page script
// gives, and reports the exchange through two events; the answer's body is
// read to its end and dropped. It also answers three network questions for the
// pages: whether a connection other than cellular is up, bringing up a data
// connection, and whether a file is more than an hour old.
//
// The identity only goes out over https, or over plain http to a host the
// setting "HalvekBootstrap.HttpHosts" lists (hosts separated by ';', any
// case); another location ends the exchange with Error, reported through
// OnStatus like any failure. The values are percent-encoded.
//
// Events: OnStatus fires with each new status; OnCompletion with "Closed" when
// the exchange ends, or with the new location when the server redirects.
// After a redirect the exchange goes on silently until it completes.
//
// Threads: UI thread only; every event fires there, never from inside a call.
// The constructor reads the identity on the calling thread (bounded: see
// device_identity.h). ConnectToNetwork waits for the platform, at most 60
// seconds in all.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "foundation/log/scoped_log.h"
#include "foundation/script/event.h"
#include "foundation/string/bstring.h"
#include "services/halvek_bootstrap/device_identity.h"
#include "services/halvek_bootstrap/halvek_http_client.h"

namespace Lumvik::Services::HalvekBootstrap {

enum HalvekBootstrapStatus : std::int32_t {
  HalvekBootstrapStatus_Idle = 0,
  HalvekBootstrapStatus_Connecting = 1,
  HalvekBootstrapStatus_Connected = 2,
  HalvekBootstrapStatus_SendingRequest = 3,
  HalvekBootstrapStatus_Redirect = 4,
  HalvekBootstrapStatus_ReceiveResponse = 5,
  HalvekBootstrapStatus_Closed = 6,
  HalvekBootstrapStatus_Unknown = 7,
  HalvekBootstrapStatus_Error = 8,
  HalvekBootstrapStatus_Completed = 9,
  HalvekBootstrapStatus_Disconnected = 10,
};

class CHalvekBootstrap {
 public:
  // The setting that lets plain http reach the hosts it lists.
  static constexpr const char16_t* kHttpHostsSetting = u"HalvekBootstrap.HttpHosts";
  static constexpr const char16_t* kUserAgent = u"Mozilla/4.0";

  // A log, when given, becomes the general HTTP client's logger.
  explicit CHalvekBootstrap(Log::IScopedLog* log);
  // The same over another client than the process's one.
  CHalvekBootstrap(Log::IScopedLog* log, boost::intrusive_ptr<HTTP::CHalvekHTTPClient> client);
  // Cancels the live exchange first.
  ~CHalvekBootstrap();
  CHalvekBootstrap(const CHalvekBootstrap&) = delete;
  CHalvekBootstrap& operator=(const CHalvekBootstrap&) = delete;

  // Ends any exchange and starts posting the identity to `location`.
  void Start(const BString& location);
  // Cancels the exchange (no event) and goes back to Idle.
  void Stop();
  // The receive timeout of later exchanges, in milliseconds (-1: none).
  void SetTimeout(std::int32_t milliseconds) { m_ReceiveTimeoutMs = milliseconds; }

  // True when a network card, Bluetooth, modem or desktop connection has an address.
  static bool IsOnline();
  // Connected when a data connection came up (and stays requested), else Disconnected.
  static HalvekBootstrapStatus ConnectToNetwork();
  // True when the file was last written more than 60 minutes ago; false when
  // there is no such file.
  static bool IsUpdated(const BString& path);

  HalvekBootstrapStatus GetStatus() const { return m_Status; }
  const BString& GetMEID() const { return m_Identity.meid; }
  const BString& GetMSISDN() const { return m_Identity.msisdn; }
  const BString& GetNAI() const { return m_Identity.nai; }
  // Redirects reach scripts through OnCompletion: always empty.
  BString GetRedirectURL() const { return {}; }

  calvane::event<void(HalvekBootstrapStatus)> OnStatus;
  calvane::event<void(BString)> OnCompletion;

 private:
  HTTP::RequestInfo BuildRequest(const BString& location) const;
  void RefuseLocation();
  void OnRequestStatus(HTTP::HalvekHTTPStatus status, const BString& location);
  void OnHeaders(const HTTP::ResponseHeaders& headers);
  void Report(HalvekBootstrapStatus status);

  boost::intrusive_ptr<HTTP::CHalvekHTTPClient> m_Client;
  const HTTP::Sink m_Sink;
  DeviceIdentity m_Identity;
  HTTP::RequestID m_LiveRequest = HTTP::kNoRequest;
  HalvekBootstrapStatus m_Status = HalvekBootstrapStatus_Idle;
  std::int32_t m_ReceiveTimeoutMs = HTTP::CHalvekHTTPClient::kNoReceiveTimeout;
  bool m_Redirected = false;
  std::uint32_t m_Exchange = 0;  // counts Start and Stop; a refusal posted for an older one is dropped
  const std::int32_t m_PostingId;
};

}  // namespace Lumvik::Services::HalvekBootstrap
