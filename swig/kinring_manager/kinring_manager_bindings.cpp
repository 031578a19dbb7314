// The favourite-contacts carousel as page scripts see it: the people and
// settings object with its events, and the layout ellipse.
#include "foundation/binding/binding.h"
#include "operators/kinring/ellipse.h"
#include "operators/kinring/qor_kinring.h"
#include "platform/lua/guard.h"
#include "swig/kinring_manager/kinring_manager_module.h"

namespace Lumvik::Bindings {

namespace {

using swigrt::Class;
using Operator::Zeb::Kinring::Ellipse;
using Operator::Zeb::Kinring::QorKinring;
using Operator::Zeb::Kinring::RvxOperation;

std::int32_t TickCount(QorKinring&) { return QorKinring::GetTickCount(); }
double ToInteger(QorKinring&, double number) { return QorKinring::ToInteger(number); }

calvane::Fixed16 PosX(Ellipse& ellipse, std::int32_t degrees) { return {ellipse.GetPosX(degrees)}; }
calvane::Fixed16 PosY(Ellipse& ellipse, std::int32_t degrees) { return {ellipse.GetPosY(degrees)}; }

void DefineKinring() {
  Class<QorKinring>("QorKinring", "Lumvik::Operator::Zeb::Kinring::QorKinring *")
      .Constructor(swigrt::Construct<QorKinring>)
      .Method<&QorKinring::GetContactName>("GetContactName")
      .Method<&QorKinring::GetContactPhone>("GetContactPhone")
      .Method<&QorKinring::GetContactImagePath>("GetContactImagePath")
      .Method<&QorKinring::GetMissedCallCount>("GetMissedCallCount")
      .Method<&QorKinring::GetUnReadMessagesCount>("GetUnReadMessagesCount")
      .Method<&QorKinring::GetBirthdayDaysCount>("GetBirthdayDaysCount")
      .Method<&QorKinring::GetAnniversaryDayCount>("GetAnniversaryDayCount")
      .Method<&QorKinring::GetNotifications>("GetNotifications")
      .Method<&QorKinring::GetMinimizedEnabled>("GetMinimizedEnabled")
      .Method<&QorKinring::GetMinimizedTimerCount>("GetMinimizedTimerCount")
      .Method<&QorKinring::GetMicroIconDuration>("GetMicroIconDuration")
      .Method<&QorKinring::GetCarouselThreshold>("GetCarouselThreshold")
      .Method<&QorKinring::SetRvxGizmoActive>("SetRvxGizmoActive")
      .Method<&QorKinring::IsLumvikEnabled>("IsLumvikEnabled")
      .Method<&QorKinring::GetWheelFilterCount>("GetWheelFilterCount")
      .Method<TickCount>("GetTickCount")
      .Method<ToInteger>("ToInteger")
      .Method<&QorKinring::NotifyRvxService>("NotifyRvxService")
      .Event<&QorKinring::OnRvxUpdate>("OnRvxUpdate")
      .Event<&QorKinring::OnSendKeyUpdate>("OnSendKeyUpdate")
      .Event<&QorKinring::OnGizmoStatusUpdate>("OnGizmoStatusUpdate")
      .Event<&QorKinring::OnTimeDateFmtUpdate>("OnTimeDateFmtUpdate")
      .Event<&QorKinring::OnMinimizeModeUpdate>("OnMinimizeModeUpdate");
  Class<Ellipse>("Ellipse", "Lumvik::Operator::Zeb::Kinring::Ellipse *")
      .Constructor(swigrt::Construct<Ellipse, std::int32_t, std::int32_t>)
      .Method<&Ellipse::SetCenter>("SetCenter")
      .Method<PosX>("GetPosX")
      .Method<PosY>("GetPosY");
}

const swigrt::ModuleDefinition& KinringManagerModule() {
  static const swigrt::ModuleDefinition module = [] {
    DefineKinring();
    return swigrt::ModuleDefinition{"Kinring_manager_svc",
                                    {swigrt::TypeOf<QorKinring>(), swigrt::TypeOf<Ellipse>()},
                                    {},
                                    {{"Rvx_MOP_ADD", RvxOperation::Add},
                                     {"Rvx_MOP_OPEN", RvxOperation::Open},
                                     {"Rvx_MOP_CALL", RvxOperation::Call},
                                     {"Rvx_MOP_SMS", RvxOperation::Sms},
                                     {"Rvx_MOP_MMS", RvxOperation::Mms},
                                     {"Rvx_MOP_EMAIL", RvxOperation::Email},
                                     {"Rvx_MOP_ACTLOG", RvxOperation::ActivityLog},
                                     {"Rvx_MOP_EDIT", RvxOperation::Edit},
                                     {"Rvx_MOP_REPLACE", RvxOperation::Replace},
                                     {"Rvx_MOP_FAVORITE", RvxOperation::Favorite},
                                     {"Rvx_MOP_SETTINGS", RvxOperation::Settings}}};
  }();
  return module;
}

int OpenModule(lua_State* L) { return swigrt::OpenModule(L, KinringManagerModule()); }

}  // namespace

int OpenKinringManager(lua_State* L) { return LuaGuarded<OpenModule>(L); }

}  // namespace Lumvik::Bindings
