#include "ringhub/core/ringhubserver.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <cstdio>
#include <exception>

#include "common/db/databasesetup.h"
#include "ringhub/core/callpipeline.h"
#include "ringhub/core/databaseoptions.h"
#include "ringhub/core/devicemodel.h"

namespace {

constexpr int kMaxExtensionEntries = 201;
// After the settings dialog the device starts on the seventh tick of a 2-second countdown.
constexpr int kSettingsCountdown = 6;
constexpr int kSettingsCountdownIntervalMs = 2000;

}  // namespace

std::string GetLocalIpAddress() {
  const QString name = QHostInfo::localHostName();
  if (name.isEmpty()) return {};
  const auto firstIpv4 = [](const QList<QHostAddress>& addresses,
                            bool allowLoopback) -> std::string {
    for (const QHostAddress& address : addresses) {
      if (address.protocol() != QAbstractSocket::IPv4Protocol) continue;
      if (!allowLoopback && address.isLoopback()) continue;
      return address.toString().toStdString();
    }
    return {};
  };
  // Many Linux hosts map their own name to a loopback address (127.0.1.1); the address the
  // office's client PCs reach this one by is then found on the network interfaces.
  const QList<QHostAddress> resolved = QHostInfo::fromName(name).addresses();
  if (std::string address = firstIpv4(resolved, false); !address.empty()) return address;
  if (std::string address = firstIpv4(QNetworkInterface::allAddresses(), false); !address.empty())
    return address;
  return firstIpv4(resolved, true);
}

std::string ExtensionListLine(std::string_view affiliation, std::string_view counsellor,
                              std::string_view extension, std::string_view directLine,
                              std::string_view userId) {
  return PadCp949(affiliation, 16, false) + "." + PadCp949(counsellor, 10, false) + " " +
         PadCp949(extension, 5, false) + " " + PadCp949(directLine, 16, false) + " " +
         PadCp949(userId, 20, false);
}

RinghubServer::RinghubServer(std::string programFolder, const Clock& clock,
                             const RemovableDriveCheck& removable, CallStoreFactory storeFactory,
                             QObject* parent)
    : QObject(parent),
      programFolder_(std::move(programFolder)),
      clock_(clock),
      removable_(removable),
      clients_(clock, [this](std::string_view s, std::string_view k,
                             std::string_view d) { WriteLog(s, k, d); }),
      recorder_(
          storeFactory ? std::move(storeFactory) : DatabaseStoreFactory(programFolder_, removable),
          [this](std::string_view s, std::string_view k, std::string_view d) { WriteLog(s, k, d); },
          CallJournalPath(programFolder_)),
      device_(std::make_unique<NullDevice>()) {
  connect(&recorder_, &CallRecorder::csadmin2saveCleared, this,
          [this] { settings_.csadmin2save = 0; });
  SetTrayAnimation(false);
  ShowStatusLine("", colours::kBlack);
  WriteLog(text::kLogStart, "*", ScreenTime(clock_.Now()));
}

RinghubServer::~RinghubServer() {
  FormDestroy();
  // The device may still refer to this server while it goes.
  device_.reset();
}

void RinghubServer::SetDevice(std::unique_ptr<DeviceHooks> device) {
  device_ = device ? std::move(device) : std::make_unique<NullDevice>();
}

void RinghubServer::FormCreate() {
  std::string addressError;
  std::string settingsError;
  LoadAddressSettings(address_, programFolder_, kRinghubAddressOptions, removable_, &addressError);
  LoadCtiSettings(settings_, programFolder_, &settingsError);
  // A settings file that is no file (a folder, a FIFO, a device) is run with the defaults, as
  // a missing one; it is said on the log and on standard error, and left as it is.
  for (const std::string* error : {&settingsError, &addressError}) {
    if (error->empty()) continue;
    WriteLog(text::kLogSettingsFile, "E", *error + "; defaults used");
    std::fprintf(stderr, "ringhub: %s; defaults used\n", error->c_str());
  }

  localAddress_ = GetLocalIpAddress();
  clients_.SetLocalAddress(localAddress_);
  clients_.SetAllowList(AllowList::Lenient(settings_.allow));
  addressPanel_ = localAddress_ + ":" + std::to_string(settings_.main_port);
  emit addressPanelChanged();

  WriteReceiveStatus("< CTI SERVER START >");
  // Local folders join with "/" here; the office PCs join them with a backslash.
  WriteLog("DB: ", "*", LocalDatabaseName(address_));
  ReportMissingDatabase(addressError);

  ShowKtLogin();
  ShowLgLineTable();

  if (clients_.IsActive()) clients_.Close();

  // The database opens on the first call record; the recorder's thread waits for it.
  recorder_.Start(settings_.csadmin2save);

  if (settings_.autorun == 1) {
    if (!clients_.IsActive()) {
      // A port that cannot be bound leaves the server without clients; nothing else changes
      // but the line that says so.
      if (!clients_.Open(settings_.main_port))
        WriteLog(text::kLogPortOpenFailed, "E", std::to_string(settings_.main_port));
    }
    device_->ArmCountdown(settings_.start_time_sec, 1000);
    if (DeviceSourceOf(settings_.device_offset) == DeviceSource::MultiLine) emit showAndHideOnce();
  }

  LogExtensionList();
}

void RinghubServer::ReportMissingDatabase(const std::string& addressError) {
  // Said at the start, not at the first call: the office sets it up now, not when a
  // customer rings.
  if (settings_.csadmin2save != 1) return;
  const std::string missing = MissingDatabaseSettings(programFolder_, address_, addressError, true);
  if (missing.empty()) return;
  WriteLog(text::kLogDatabaseSettings, "E", missing);
  std::fprintf(stderr, "ringhub: %s\n", missing.c_str());
  ShowStatusLine(text::MissingDatabaseStatus(missing), colours::kRed);
}

void RinghubServer::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  recorder_.Stop();
  clients_.CloseTable();
  clients_.Close();
  device_->StopDevice();
}

void RinghubServer::DispatchCallPacket(const CallPacket& packet, const QDateTime& arrived) {
  CallPacket copy = packet;
  copy.bytes[packet::kNulOffset] = '\0';
  settings_.cti_is_memory = 1;
  try {
    if (copy.Letter() != 'I') {
      device_->HandleBoxLetter(copy);
      return;
    }
    if (!HasCallerNumber(copy)) return;
    // Clients first: nothing that follows (the record, the device, not even reading the
    // clock) may delay the call on the clients' screens.
    if (clients_.IsActive()) clients_.BroadcastCallPacket(copy);
    emit incomingCall(copy, arrived);
    RecordIncomingCall(copy, arrived);
    device_->SendBoxCommand('I', "");
    log_.WriteReceiveStatus(CallerDisplayNumber(copy), arrived);
  } catch (const std::exception& e) {
    WriteLog("ERROR : DispatchCallPacket > ", "E", e.what());
  }
}

void RinghubServer::RecordIncomingCall(const CallPacket& packet, const QDateTime& now) {
  // The recorder keeps its own copy of the switch and checks again; this only saves handing
  // over calls that would not be recorded anyway.
  if (settings_.csadmin2save != 1) return;
  recorder_.Record(packet, now);
}

bool RinghubServer::SaveKtAccount(std::string id, std::string pwd, std::string* error) {
  const bool saved =
      ::SaveKtAccount(settings_, std::move(id), std::move(pwd), programFolder_, error);
  ShowKtLogin();
  return saved;
}

void RinghubServer::SuspendForSettings() {
  device_->HoldCountdown(kSettingsCountdown);
  ShowTitle(text::kTitleSettingUp, colours::kSilver);
}

void RinghubServer::ResumeAfterSettings() {
  // A KT login (maybe one made from the dialog) ends; the device start logs in again with
  // the settings as they are now.
  device_->LogOutProvider();
  ShowTitle(text::kTitleService, colours::kSilver);
  LoadAddressSettings(address_, programFolder_, kRinghubAddressOptions, removable_);
  LoadCtiSettings(settings_, programFolder_);
  clients_.SetAllowList(AllowList::Lenient(settings_.allow));
  ShowKtLogin();
  // The line table shows the lines as they are now set up (their states start again with
  // the device).
  ShowLgLineTable();

  if (settings_.autorun == 1) {
    ShowStatusLine("", colours::kBlack);
    if (!clients_.IsActive()) (void)clients_.Open(settings_.main_port);
    device_->ArmCountdown(kSettingsCountdown, kSettingsCountdownIntervalMs);
    // The database is closed and opened again with the settings just read; the recorder's
    // thread opens it for the next call record, so a slow database server never holds up
    // the window.
    recorder_.Stop();
    recorder_.Start(settings_.csadmin2save);
  } else {
    recorder_.SetCsadmin2save(settings_.csadmin2save);
    if (clients_.IsActive()) clients_.Close();
    // Stopping the device closes the port and logs KT out once more.
    device_->StopDevice();
    ShowTitle(kInitialTitle, titleColour_);
  }
  emit settingsReloaded();
}

void RinghubServer::CloseDevicePort() { device_->StopDevice(); }

void RinghubServer::ShowKtLogin() {
  ktIdShown_ = settings_.kt_id;
  ktPwdShown_ = settings_.kt_pwd;
  emit ktAccountChanged();
}

void RinghubServer::InjectRing(std::string_view number) {
  const QDateTime now = clock_.Now();
  DispatchCallPacket(MakeRingPacket(number, now), now);
}

void RinghubServer::WriteLog(std::string_view subject, std::string_view kind,
                             std::string_view detail) {
  log_.WriteLog(subject, kind, detail);
}

void RinghubServer::WriteReceiveStatus(std::string_view text) {
  log_.WriteReceiveStatus(text, clock_.Now());
}

void RinghubServer::ShowStatusLine(std::string_view text, Rgb colour) {
  log_.ShowStatusLine(text, colour);
}

void RinghubServer::ShowTitle(std::string_view text, Rgb colour) {
  titleText_ = std::string(text);
  titleColour_ = colour;
  emit titleChanged();
  // A source that turns the top bar green or red (KT's connection events as well as the
  // device start) moves the tray icon with it.
  if ((colour == colours::kGreen) != trayAnimating_) SetTrayAnimation(colour == colours::kGreen);
}

void RinghubServer::SetTrayAnimation(bool animate) {
  trayAnimating_ = animate;
  emit trayAnimationChanged(animate);
}

void RinghubServer::RecordOutgoingCall(const OutgoingCall& call) {
  if (settings_.csadmin2save != 1) return;
  recorder_.RecordOutgoing(call, clock_.Now());
}

void RinghubServer::UpdateCallState(std::string_view channelA, std::string_view channelB,
                                    std::string_view gubun) {
  if (settings_.csadmin2save != 1) return;
  recorder_.UpdateCallGubun(std::string(channelA), std::string(channelB), std::string(gubun));
}

void RinghubServer::CloseCall(std::string_view channelA, std::string_view channelB) {
  if (settings_.csadmin2save != 1) return;
  recorder_.CloseCall(std::string(channelA), std::string(channelB), clock_.Now());
}

void RinghubServer::ShowLineStatus(int line, std::string_view text, Rgb colour) {
  if (line < 1 || line > kLgLineCount) return;
  lgLines_[line].doc = std::string(text);
  lgLines_[line].docColour = colour;
  emit lgLinesChanged();
}

void RinghubServer::ShowLgLineTable() {
  for (int n = 1; n <= kLgLineCount; ++n) {
    const LgLineSettings& line = settings_.lines[n];
    LgLineRow& row = lgLines_[n];
    row.useColour = line.lg_uplus_use == 1 ? colours::kBlack : colours::kSilver;
    row.telno = line.lg_uplus_no;
    row.keyno = line.lg_uplus_keyno;
    row.doc.clear();
  }
  emit lgLinesChanged();
}

void RinghubServer::LogExtensionList() {
  const std::string equals(72, '=');
  const std::string dashes(72, '-');
  WriteLog("", "", "\r\n");
  WriteLog("", "", equals);
  WriteLog("", "", text::kExtensionListTitle);
  WriteLog("", "", equals);
  WriteLog("", "",
           ExtensionListLine(text::kHeadAffiliation, text::kHeadCounsellor, text::kHeadExtension,
                             text::kHeadDirectLine, text::kHeadUserId));
  WriteLog("", "", dashes);
  int count = 0;
  for (const ExtensionEntry& entry : settings_.extensions) {
    if (count++ == kMaxExtensionEntries) break;
    if (entry.extension.empty() && entry.counsellor.empty()) break;
    WriteLog("", "",
             ExtensionListLine(entry.affiliation, entry.counsellor, entry.extension,
                               entry.directLine, entry.userId));
  }
  WriteLog("", "", dashes);
  WriteLog("", "", "\r\n");
}
