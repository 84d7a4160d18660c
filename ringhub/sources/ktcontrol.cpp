/*
 * Serves KT's control over a loopback link to the provider. Requests go out as word lists, and
 * events come back as word lists that `OnEvent` turns into the control's three signals. Member
 * pages are opened with the page opener instead of the link, and a page that is not set opens
 * nothing.
 */
#include "ringhub/sources/ktcontrol.h"

#include <QProcess>
#include <QUrlQuery>

KtLoopbackControl::KtLoopbackControl(const ProviderSettings& settings,
                                     std::function<void(const QString&)> openPage, QObject* parent)
    : KtControl(parent),
      settings_(settings),
      openPage_(std::move(openPage)),
      link_([&settings] { return QString::fromStdString(settings.kt_api_address); }) {
  if (!openPage_) {
    openPage_ = [](const QString& address) { QProcess::startDetached("xdg-open", {address}); };
  }
  connect(&link_, &LoopbackLink::event, this, &KtLoopbackControl::OnEvent);
  // A dropped link is reported to the source as a disconnect from KT's server.
  connect(&link_, &LoopbackLink::linkDown, this, [this] { emit OnEventConnect(0); });
}

int KtLoopbackControl::Login(int nServer, const QString& sAuthKey, const QString& sLoginID,
                             const QString& sLoginPwd) {
  const auto reply =
      link_.Request({"LOGIN", QString::number(nServer), sAuthKey, sLoginID, sLoginPwd});
  // No reply, an empty reply or a first word that is not a number all give `kNoAnswer`.
  if (!reply || reply->isEmpty()) return kNoAnswer;
  bool ok = false;
  const int code = reply->first().toInt(&ok);
  return ok ? code : kNoAnswer;
}

void KtLoopbackControl::LoginKickOut() {
  // Without a connection nothing is sent, and the reply is never read.
  if (link_.IsConnected()) (void)link_.Request({"KICKOUT"});
}

void KtLoopbackControl::Logout() {
  if (link_.IsConnected()) (void)link_.Request({"LOGOUT"});
}

// The key never goes into the page's address, where browsers and proxies keep it.
void KtLoopbackControl::LineJoin(const QString&) {
  OpenPage(QString::fromStdString(settings_.kt_page_linejoin));
}
void KtLoopbackControl::SetMyInfo() { OpenPage(QString::fromStdString(settings_.kt_page_myinfo)); }
void KtLoopbackControl::FindPasswd() {
  OpenPage(QString::fromStdString(settings_.kt_page_findpasswd));
}
void KtLoopbackControl::Help() { OpenPage(QString::fromStdString(settings_.kt_page_help)); }

void KtLoopbackControl::UserJoinEx(int nServer) {
  // An unset join page opens nothing.
  if (settings_.kt_page_userjoin.empty()) return;
  QUrl url(QString::fromStdString(settings_.kt_page_userjoin));
  QUrlQuery query(url);
  // Existing query items in the configured address are kept, and the server is added: with server
  // 2 the address ends in `server=2`.
  query.addQueryItem("server", QString::number(nServer));
  url.setQuery(query);
  OpenPage(url.toString());
}

void KtLoopbackControl::OpenPage(const QString& address) {
  if (!address.isEmpty()) openPage_(address);
}

void KtLoopbackControl::OnEvent(const QStringList& words) {
  // `value` returns an empty string for a missing word, so a short event gives empty texts or 0
  // rather than failing.
  const QString& name = words.value(0);
  if (name == "CONNECT") {
    emit OnEventConnect(words.value(1).toInt());
  } else if (name == "LOGIN") {
    emit OnEventLogin(words.value(1).toInt());
  } else if (name == "CID") {
    emit OnEventCID(words.value(1), words.value(2), words.value(3), words.value(4), words.value(5));
  }
  // Other events of the provider are not handled by this server.
}
