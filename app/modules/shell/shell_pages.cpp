/*
 * Holds the fixed facts about the pages of the content region and turns them into keys, titles and
 * back actions. A hosted page is looked up in one table, and its header is made from the row found
 * there, so title and way back come from the same place. The back actions are pointers to
 * controller members, which need a controller only when the header is built.
 */
#include "app/modules/shell/shell_pages.h"

#include <QList>

#include "app/core/state_error.h"
#include "app/modules/shell/controllers/shell_controller.h"

namespace qrd {

QString destinationKey(NavId id) {
    // The audit trail's key differs from its enumerator; the other ids use theirs, so
    // NavId::machineHours gives "dest.machineHours".
    if (id == NavId::auditTrail) return QStringLiteral("dest.audit");
    return QStringLiteral("dest.") + enumName(id);
}

const HostedPageInfo& hostedPageInfo(ShellPage page) {
    using S = ShellController;
    using P = ShellPage;
    // Built on the first call and kept for the rest of the program, so the references handed out
    // stay valid. A new hosted ShellPage value needs a row here, or its lookup throws.
    static const QList<HostedPageInfo> table{
        {P::profile, QStringLiteral("Profile"), QStringLiteral("hosted.profile"), &S::showDestination},
        {P::settings, QStringLiteral("Settings"), QStringLiteral("hosted.settings"), &S::showDestination},
        {P::users, QStringLiteral("People"), QStringLiteral("hosted.users"), &S::showSettings},
        {P::userDetail, QStringLiteral("Person"), QStringLiteral("hosted.user_detail"), &S::showUsers},
        {P::invite, QStringLiteral("Invite a person"), QStringLiteral("hosted.invite"), &S::showUsers},
        {P::fleet, QStringLiteral("Fleet"), QStringLiteral("hosted.fleet"), &S::showSettings},
        {P::machineDetail, QStringLiteral("Machine"), QStringLiteral("hosted.machine_detail"), &S::showFleet},
        {P::machineEditor, QStringLiteral("Machine"), QStringLiteral("hosted.machine_editor"),
         &S::backFromMachineEditor},
        {P::sites, QStringLiteral("Sites"), QStringLiteral("hosted.sites"), &S::showSettings},
        {P::materials, QStringLiteral("Materials"), QStringLiteral("hosted.materials"), &S::showSettings},
        {P::siteDetail, QStringLiteral("Site"), QStringLiteral("hosted.site_detail"), &S::showSites},
        {P::siteEditor, QStringLiteral("Site"), QStringLiteral("hosted.site_editor"), &S::backFromSitePage},
        {P::siteFactors, QStringLiteral("Rate and hours"), QStringLiteral("hosted.site_factors"),
         &S::backFromSitePage},
        {P::shiftEditor, QStringLiteral("Shift"), QStringLiteral("hosted.shift_editor"), &S::showShifts},
        {P::whatsNew, QStringLiteral("What's new"), QStringLiteral("hosted.whats_new"), &S::showDestination},
    };
    for (const auto& row : table) {
        if (row.page == page) return row;
    }
    throw StateError(QStringLiteral("%1 is not a page hosted over the destinations.").arg(enumText(page)));
}

HostedHeader hostedHeaderFor(ShellController& shell, ShellPage page, const void* owner) {
    const HostedPageInfo& info = hostedPageInfo(page);
    auto back = info.back;
    // The lambda keeps a reference to the controller, which must therefore outlive the header. The
    // owner is only passed along, never dereferenced.
    return HostedHeader{info.title, [&shell, back] { (shell.*back)(); }, owner};
}

}  // namespace qrd
