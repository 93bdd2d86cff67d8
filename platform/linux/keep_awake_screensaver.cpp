// Keep-awake through the session's org.freedesktop.ScreenSaver service: Inhibit returns a cookie
// that UnInhibit hands back. The service also drops the request if our bus connection closes.

#include <string>

#include "base/glib/error.h"
#include "base/glib/ptr.h"
#include "platform/keep_awake.h"
#include "platform/linux/answer_thread.h"
#include "platform/linux/awake_grant.h"

namespace platform {

namespace {

using orvenko::glib::GErrorPtr;
using orvenko::glib::GObjectPtr;

using linux_desktop::Answer;
using linux_desktop::AwakeGrant;
using linux_desktop::MethodCall;
using linux_desktop::Wait;

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

MethodCall screen_saver(const char* method, GVariant* parameters, const GVariantType* reply_type) {
    return {kService, kPath, kInterface, method, parameters, reply_type};
}

}  // namespace

std::unique_ptr<AwakeRequest> hold_display_awake(std::string_view application, std::string_view reason,
                                                 WhyNotAwake why_not) {
    auto grant = std::make_shared<AwakeGrant>(std::move(why_not));
    GError* raw = nullptr;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    if (!bus) {
        grant->refused(orvenko::glib_error(GErrorPtr(raw).get(), "no session bus"));
        return linux_desktop::held_by_caller(std::move(grant));
    }
    const std::string app(application), why(reason);
    GObjectPtr<GDBusConnection> answering = orvenko::glib::retain(bus.get());
    linux_desktop::call_awaiting_answer(
        std::move(bus), screen_saver("Inhibit", g_variant_new("(ss)", app.c_str(), why.c_str()), G_VARIANT_TYPE("(u)")),
        [grant, bus = std::move(answering)](Answer answer) mutable {
            if (!answer.reply)
                return grant->refused(orvenko::glib_error(answer.error.get(), "the screen saver refused"));
            guint32 cookie = 0;
            g_variant_get(answer.reply.get(), "(u)", &cookie);
            grant->granted([bus = std::move(bus), cookie](Wait wait) {
                linux_desktop::call_ignoring_answer(
                    bus.get(), screen_saver("UnInhibit", g_variant_new("(u)", cookie), nullptr), wait);
            });
        },
        [grant] { grant->late(orvenko::Error(linux_desktop::no_answer_from("the screen saver"))); });
    return linux_desktop::held_by_caller(std::move(grant));
}

}  // namespace platform
