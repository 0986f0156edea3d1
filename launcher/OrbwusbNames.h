#pragma once
// Fixed names of the launcher: command-line switches, step captions, message
// texts, the settings key with its values, and file and folder names.
// Folder paths are kept without a trailing separator; the folder names below
// are appended to them as they are.

#include "shared/SharedNames.h"

namespace orbnames {

// Command-line switches, in the order in which they are tested.
constexpr char kSwitchU3HostConfig[] = "-u3hostconfig";
constexpr char kSwitchU3HostCleanup[] = "-u3hostcleanup";
constexpr char kSwitchU3AppStop[] = "-u3appstop";
constexpr char kSwitchUsbHostConfig[] = "-usbhostconfig";
constexpr char kSwitchUsbHostCleanup[] = "-usbhostcleanup";
constexpr char kSwitchUsbAppStop[] = "-usbappstop";
constexpr char kSwitchMIdentityHostConfig[] = "-midentityhostconfig";
constexpr char kSwitchMIdentityHostCleanup[] = "-midentityhostcleanup";
constexpr char kSwitchUpdate[] = "-update:";

// Environment variables the U3 platform sets for the programs it starts.
constexpr char kEnvU3AppDataPath[] = "U3_APP_DATA_PATH";
constexpr char kEnvU3HostExecPath[] = "U3_HOST_EXEC_PATH";
constexpr char kEnvU3DeviceExecPath[] = "U3_DEVICE_EXEC_PATH";
constexpr char kEnvU3DeviceDocumentPath[] = "U3_DEVICE_DOCUMENT_PATH";
constexpr char kEnvU3IsDeviceAvailable[] = "U3_IS_DEVICE_AVAILABLE";

// Names the trace file of a run (see COrbwusbApp); unset in normal use.
constexpr char kEnvTraceFile[] = "ORBWUSB_TRACE";
// How many milliseconds a start waits for another run on the same drive; unset
// in normal use (tests shorten the wait).
constexpr char kEnvRunLockWait[] = "ORBWUSB_LOCK_WAIT_MS";

// Step captions of the progress window.
constexpr char kCaptionPrepare[] = "Start vorbereiten";
constexpr char kCaptionFinish[] = "Fertigstellen";
constexpr char kCaptionU3HostConfig[] = "U3: Host-PC konfigurieren";
constexpr char kCaptionSetupRegistry[] = "Registrierung einrichten";
constexpr char kCaptionCopyFiles[] = "Dateien kopieren";
constexpr char kCaptionSetupDatabases[] = "Datenbanken einrichten";
constexpr char kCaptionHostCleanup[] = "Host-PC aufräumen";
constexpr char kCaptionRemoveDataSources[] = "Datenbankenregistrierung entfernen";
constexpr char kCaptionDeleteRegistry[] = "Registry-Einträge löschen";
constexpr char kCaptionDeleteFiles[] = "Dateien löschen";
constexpr char kCaptionUpdateData[] = "Daten aktualisieren";
constexpr char kCaptionSaveRegistry[] = "Registrierung sichern";
constexpr char kCaptionCopyFilePrefix[] = "Kopiere ";

// Message boxes.
constexpr char kMessageCaption[] = "Achtung!";
constexpr char kMessageCopyFailed[] = "Beim Kopieren einer Datei ist ein Fehler aufgetreten";   // the file's name follows on a line of its own
constexpr char kMessageUpdateFailed[] =
    "Orbana Software kann die Dateien auf dem Host-PC nicht aktualisieren.\n"
    "Bitte entfernen Sie zunächst das mobile Laufwerk ordnungsgemäß.\n"
    "Beim nächsten Starten der Software wird die Aktualisierung erneut versucht.";

// The configuration's box for the program files that did not reach the host,
// one box for all of them: the first line, then each group of names (at most
// kMaxNamesInBox each, the rest counted), whether the application can start, and
// what to do.
constexpr char kMessageFilesMissingOnDrive[] = "Diese Programmdateien fehlen auf dem mobilen Laufwerk:";
constexpr char kMessageFilesNotCopied[] = "Diese Programmdateien konnten nicht auf diesen PC kopiert werden:";
constexpr char kMessageMoreNames[] = "  ... und %u weitere";
constexpr unsigned kMaxNamesInBox = 12;
constexpr char kMessageAppCannotStart[] =
    "Orbana Software kann deshalb auf diesem PC nicht gestartet werden.";
constexpr char kMessageAppStartsIncomplete[] =
    "Orbana Software startet trotzdem, kann aber ohne diese Dateien nicht fehlerfrei arbeiten.";
constexpr char kMessageDriveIncompleteAdvice[] =
    "Das Programm auf dem mobilen Laufwerk ist unvollständig. Bitte wenden Sie sich an den Support "
    "Ihrer Bank: Er vervollständigt es mit dem Update von Orbana Software.";
constexpr char kMessageCopyToHostAdvice[] =
    "Bitte beenden Sie Orbana Software auf diesem PC, falls es noch läuft, entfernen Sie das mobile "
    "Laufwerk ordnungsgemäß und schließen Sie es erneut an.";

// The configuration's box for the data sources that could not be registered;
// their names follow the first line, each on a line of its own.
constexpr char kMessageDataSourcesFailed[] =
    "Die Datenbanken von Orbana Software konnten auf diesem PC nicht angemeldet werden:";
constexpr char kMessageDataSourcesAdvice[] =
    "Orbana Software braucht dafür den 32-Bit-Datenbanktreiber \"Microsoft Access Driver (*.mdb)\"; "
    "ohne ihn kann es seine Datenbanken nicht öffnen.\n"
    "Bitte lassen Sie diesen Treiber auf diesem PC installieren (Administrator oder Support) und "
    "schließen Sie das mobile Laufwerk danach erneut an.";

// A failed save of the stop: one box for the settings and the HBCI data, its
// first line naming what was not saved, then the cause and what to do, then
// what happens to the data (the last line).
constexpr char kMessageSaveFailedSettings[] =
    "Die Einstellungen konnten nicht auf dem mobilen Laufwerk gesichert werden.";
constexpr char kMessageSaveFailedKernel[] =
    "Die HBCI-Daten konnten nicht auf dem mobilen Laufwerk gesichert werden.";
constexpr char kMessageSaveFailedBoth[] =
    "Die Einstellungen und die HBCI-Daten konnten nicht auf dem mobilen Laufwerk gesichert werden.";
// %s: the space missing, as the Windows shell writes a size ("1,5 MB").
constexpr char kMessageSaveCauseFull[] =
    "Auf dem mobilen Laufwerk ist nicht genug Platz frei: Es fehlen %s.\n"
    "Bitte löschen Sie auf dem Laufwerk Dateien, die Sie nicht mehr brauchen (nicht im Ordner von "
    "Orbana Software), oder wenden Sie sich an den Support.";
constexpr char kMessageSaveCauseFullUnknown[] =
    "Auf dem mobilen Laufwerk ist nicht genug Platz frei.\n"
    "Bitte löschen Sie auf dem Laufwerk Dateien, die Sie nicht mehr brauchen (nicht im Ordner von "
    "Orbana Software), oder wenden Sie sich an den Support.";
constexpr char kMessageSaveCauseWriteProtected[] =
    "Das mobile Laufwerk ist schreibgeschützt.\n"
    "Bitte schieben Sie den Schreibschutz-Schalter am Laufwerk zurück (entsperrt), nachdem Sie es "
    "ordnungsgemäß entfernt haben.";
constexpr char kMessageSaveCauseGone[] =
    "Das mobile Laufwerk ist nicht mehr erreichbar: Es wurde wohl zu früh abgezogen.\n"
    "Bitte entfernen Sie das Laufwerk künftig erst, wenn Orbana Software beendet ist und Windows das "
    "Entfernen erlaubt.";
// %s: the Windows error in words, %lu: its number.
constexpr char kMessageSaveCauseOther[] = "Windows meldet: %s (Fehler %lu).";
// %s: the data folder. The session had to be kept beside reg.xml, and all nine
// places of its kind are taken.
constexpr char kMessageSaveCauseKeptFull[] =
    "Ihre Einstellungen haben sich auf diesem PC und auf dem mobilen Laufwerk geändert; deshalb müssten sie "
    "neben der reg.xml gesondert aufbewahrt werden. Dort liegen aber schon neun aufbewahrte Sitzungen "
    "(reg.new bis reg.ne9 im Ordner %s), und mehr werden nicht aufbewahrt.\n"
    "Bitte wenden Sie sich an den Support: Er kann mit dem Support-Fenster (orbwusb -support) die "
    "aufbewahrten Sitzungen ansehen und erledigte in die Support-Ablage legen.";
constexpr char kMessageSaveStaysOnHost[] =
    "Ihre Einstellungen bleiben auf diesem PC erhalten; es geht nichts verloren.";
constexpr char kMessageSaveRetried[] =
    "Ihre Daten bleiben auf diesem PC erhalten; beim Aufräumen des Host-PCs wird die Sicherung erneut versucht.";
constexpr char kLogDataSourcesFailed[] = "Datenquellen nicht angemeldet (Datenbanktreiber fehlt?): ";

// The plain stick's starter (orbstart.exe beside the launcher on the drive): its
// switch for a mIDentity device, the application it starts, and its boxes.
constexpr char kStarterFileName[] = "orbstart.exe";
constexpr char kLauncherFileName[] = "orbwusb.exe";
constexpr char kStarterSwitchMIdentity[] = "-midentity";
constexpr char kApplicationFileName[] = "Orbana.exe";
// The application's file and Windows' words follow, each on a line of its own.
constexpr char kMessageStarterNoApplication[] =
    "Orbana Software kann nicht gestartet werden, weil diese Datei auf dem mobilen Laufwerk fehlt "
    "oder sich nicht starten lässt:";
constexpr char kMessageStarterNoApplicationAdvice[] =
    "Das Programm auf dem mobilen Laufwerk ist unvollständig. Bitte wenden Sie sich an den Support Ihrer Bank.";
constexpr char kMessageStarterDriveGone[] =
    "Das mobile Laufwerk ist nicht mehr erreichbar: Es wurde abgezogen, bevor Orbana Software Ihre Daten "
    "darauf sichern und diesen PC aufräumen konnte.\n"
    "Ihre Einstellungen bleiben auf diesem PC erhalten. Bitte stecken Sie das Laufwerk wieder an diesem PC an "
    "und starten Sie Orbana Software erneut: Die Einstellungen werden dann auf das Laufwerk übernommen.";
// The starter's exit codes: the session ran, the application could not be
// started (the stop and clean-up ran all the same), the stop or the clean-up
// could not be started (the drive was gone).
constexpr int kStarterExitDone = 0;
constexpr int kStarterExitNoApplication = 1;
constexpr int kStarterExitDriveGone = 2;

// A start without a switch, and the caption of information boxes.
constexpr char kInformationCaption[] = "Orbana Software";
constexpr char kMessageNoSwitch[] =
    "Dieses Programm richtet Orbana Software auf diesem PC für das mobile Laufwerk ein, sichert beim Beenden "
    "Ihre Daten auf das Laufwerk und räumt den PC danach wieder auf.\n"
    "Es wird von der Software des mobilen Laufwerks gestartet und tut nichts, wenn man es selbst aufruft.";
// A USB or mIDentity run whose working folder is not on a portable drive; the
// folder follows.
constexpr char kMessageNotOnDrive[] =
    "Orbana Software wurde nicht vom mobilen Laufwerk aus gestartet, sondern aus diesem Ordner:\n";
constexpr char kMessageNotOnDriveAdvice[] =
    "\nIhre Einstellungen werden nur auf dem mobilen Laufwerk gespeichert; deshalb wurde nichts verändert. "
    "Bitte starten Sie Orbana Software über das mobile Laufwerk.";
constexpr char kUnknownFolder[] = "(unbekannt)";
// A U3 data folder that a link leads off the drive: the folder, the words
// between and where it leads follow, then the advice.
constexpr char kMessageDataNotOnDrive[] =
    "Der Datenordner von Orbana Software liegt nicht auf dem mobilen Laufwerk:\n";
constexpr char kDataFolderLeadsTo[] = "\nführt über eine Verknüpfung in diesen Ordner auf einem anderen Laufwerk:\n";
constexpr char kMessageDataNotOnDriveAdvice[] =
    "\nIhre Einstellungen und HBCI-Daten werden nur auf dem mobilen Laufwerk gespeichert; deshalb wurde nichts "
    "verändert. Bitte wenden Sie sich an den Support.";

// The update, refused before anything is copied.
constexpr char kMessageUpdateNoFolder[] =
    "Die Programmdateien können nicht aktualisiert werden, weil nach -update: kein Zielordner angegeben ist.\n"
    "Beispiel: -update:C:\\Programme\\Orbana\\";
constexpr char kMessageUpdateNoDrive[] =
    "Die Programmdateien können nicht aktualisiert werden, weil der Programmordner des mobilen Laufwerks "
    "nicht bekannt ist (U3_DEVICE_EXEC_PATH ist nicht gesetzt).\n"
    "Die Aktualisierung wird von der Software des mobilen Laufwerks gestartet.";
constexpr char kMessageUpdateDriveMissing[] =
    "Die Programmdateien können nicht aktualisiert werden, weil der Programmordner des mobilen Laufwerks "
    "nicht gefunden wurde:\n";
// The folder and one of the reasons follow, each on a line of its own.
constexpr char kMessageUpdateFolderRefused[] = "Die Programmdateien können nicht in diesen Ordner kopiert werden:\n";
constexpr char kReasonFolderRelative[] =
    "Bitte geben Sie den Ordner vollständig mit Laufwerk an, zum Beispiel -update:C:\\Programme\\Orbana\\";
constexpr char kReasonFolderIsFile[] = "Unter diesem Namen besteht bereits eine Datei.";
constexpr char kReasonFolderNotMade[] = "Der Ordner kann nicht angelegt werden.";
constexpr char kReasonFolderNotWritable[] = "In diesen Ordner kann nicht geschrieben werden.";
constexpr char kReasonFolderIsDrive[] = "Das ist der Programmordner des mobilen Laufwerks.";
// The folder of the customer's data follows, then the end.
constexpr char kReasonFolderHoldsDriveData[] =
    "Hier liegen Ihre Einstellungen und HBCI-Daten vom mobilen Laufwerk, im Ordner:\n";
constexpr char kReasonFolderHoldsSessionData[] =
    "Hier liegen HBCI-Daten einer Sitzung von Orbana Software auf diesem PC, im Ordner:\n";
constexpr char kReasonFolderHoldsDataEnd[] =
    "\nDamit diese Daten nicht überschrieben werden, wurde nichts kopiert. Bitte geben Sie einen anderen "
    "Ordner an.";

// What the session keeper tells the user (each with the caption above).
// An information box; each kept file follows on a line of its own with its date.
constexpr char kMessageKeptSessions[] =
    "Auf dem mobilen Laufwerk wurden Einstellungen früherer Sitzungen gesondert aufbewahrt, "
    "weil sie nicht in die Datei reg.xml übernommen werden konnten.\n"
    "Es ist nichts verloren gegangen: Der Support kann diese Einstellungen mit dem Support-Fenster "
    "(orbwusb -support) zurückholen.\n"
    "Aufbewahrte Dateien:";
constexpr char kKeptFileDateFormat[] = " (vom %02d.%02d.%04d, %02d:%02d Uhr)";
// When a configuration starts without the saved settings: the reason and the
// file, what is kept, what to do (the import's own line may follow last).
constexpr char kMessageSnapshotHeld[] =
    "Ihre gespeicherten Einstellungen konnten nicht gelesen werden, weil ein anderes Programm die Datei "
    "geöffnet hält:\n";
constexpr char kMessageSnapshotUnreadable[] =
    "Ihre gespeicherten Einstellungen konnten nicht gelesen werden, weil die Datei beschädigt ist:\n";
constexpr char kMessageSnapshotNothingLost[] =
    "\nEs ist nichts verloren: Die Datei bleibt unverändert auf dem mobilen Laufwerk. Orbana Software startet "
    "diesmal nicht mit allen gespeicherten Einstellungen; was Sie jetzt ändern, wird beim Beenden daneben "
    "als reg.new aufbewahrt.\n";
constexpr char kMessageSnapshotHeldAdvice[] =
    "Bitte beenden Sie Orbana Software, schließen Sie das andere Programm (zum Beispiel eine Datensicherung "
    "oder einen Virenscanner) und schließen Sie das mobile Laufwerk erneut an.";
constexpr char kMessageSnapshotDamagedAdvice[] =
    "Bitte wenden Sie sich an den Support: Er kann Ihre Einstellungen aus dieser Datei wiederherstellen.";
constexpr char kMessageSaveFailed[] =
    "Die Einstellungen konnten nicht auf dem mobilen Laufwerk gesichert werden.\n"
    "Sie bleiben auf diesem PC erhalten; beim Aufräumen des Host-PCs wird die Sicherung erneut versucht.";
constexpr char kMessageKernelSaveFailed[] =
    "Die HBCI-Daten konnten nicht auf dem mobilen Laufwerk gesichert werden.\n"
    "Sie bleiben auf diesem PC erhalten; beim Aufräumen des Host-PCs wird die Sicherung erneut versucht.";
constexpr char kMessageCleanupKeptData[] =
    "Ihre Daten konnten nicht auf dem mobilen Laufwerk gesichert werden und bleiben deshalb auf diesem PC.\n"
    "Sie werden gesichert, sobald das Laufwerk an diesem PC wieder eingerichtet wird.";
constexpr char kMessageSettingsStayOnHost[] =
    "Einstellungen einer früheren Sitzung konnten nicht auf dem mobilen Laufwerk gesichert werden.\n"
    "Sie bleiben auf diesem PC erhalten und werden bei der nächsten Einrichtung erneut gesichert.";
// A left key parked because its kept kind is full: the kind's first and last
// names and the data folder go between the parts.
constexpr char kMessageKeptKindFull[] =
    "Einstellungen einer früheren Sitzung konnten nicht auf dem mobilen Laufwerk aufbewahrt werden, weil dort "
    "schon neun aufbewahrte Dateien dieser Art liegen (";
constexpr char kMessageKeptKindFullTo[] = " bis ";
constexpr char kMessageKeptKindFullIn[] = " im Ordner ";
constexpr char kMessageKeptKindFullAdvice[] =
    ").\nDie Einstellungen bleiben auf diesem PC erhalten; es geht nichts verloren. Solange diese Dateien auf "
    "dem Laufwerk liegen, kann dort nichts Weiteres aufbewahrt werden.\n"
    "Bitte wenden Sie sich an den Support: Er kann mit dem Support-Fenster (orbwusb -support) die aufbewahrten "
    "Dateien und die Einstellungen auf diesem PC ansehen und die aufbewahrten Dateien zurückholen.";
constexpr char kMessageSnapshotDamaged[] =
    "Die Datei reg.xml auf dem mobilen Laufwerk ist beschädigt.\n"
    "Die Einstellungen wurden aus der vorigen Sicherung reg.old wiederhergestellt; "
    "die beschädigte Datei wird beim Beenden als reg.bad aufbewahrt.";
// A reg.xml with bytes that are not UTF-8, read with those bytes in code page
// 1252; the file's path goes between the two.
constexpr char kMessageSnapshotRepaired[] =
    "Die Datei mit Ihren gespeicherten Einstellungen war an einigen Stellen beschädigt:\n";
constexpr char kMessageSnapshotRepairedKept[] =
    "\nAlle Einstellungen wurden trotzdem geladen. Einzelne Sonderzeichen (zum Beispiel Umlaute) wurden dabei "
    "so gelesen, wie ältere Programme sie gespeichert haben; bitte prüfen Sie Namen und Texte mit Sonderzeichen.\n"
    "Beim Beenden von Orbana Software werden Ihre Einstellungen wieder vollständig in dieser Datei gespeichert; "
    "die beschädigte Datei bleibt daneben als reg.bad erhalten.";
constexpr char kMessageSnapshotMissing[] =
    "Die Datei reg.xml fehlt auf dem mobilen Laufwerk.\n"
    "Die Einstellungen wurden aus der vorigen Sicherung reg.old wiederhergestellt.";
constexpr char kMessageHostFilesRemain[] =
    "Folgende Dateien werden noch verwendet und konnten nicht von diesem PC entfernt werden. "
    "Sie werden beim nächsten Start von Orbana Software entfernt:";
constexpr char kMessageDriveGoneKept[] =
    "Das mobile Laufwerk ist nicht mehr erreichbar.\n"
    "Ihre Einstellungen und HBCI-Daten bleiben deshalb auf diesem PC erhalten und werden beim nächsten "
    "Einrichten des Laufwerks an diesem PC darauf übernommen.";
constexpr char kMessageKeyStaysInPlace[] =
    "Auf diesem PC sind noch Einstellungen einer anderen Sitzung vorhanden, die nicht gesichert werden konnten.\n"
    "Damit sie nicht verloren gehen, bleiben sie unverändert; die Einstellungen dieses Laufwerks werden "
    "deshalb nicht geladen. Bitte wenden Sie sich an den Support.";
constexpr char kMessageRecordNotWritten[] =
    "Dieser PC konnte eine Notiz über die Sitzung nicht speichern.\n"
    "Orbana Software hat deshalb nichts gelöscht oder ersetzt, was noch nicht gesichert ist; "
    "bitte schließen Sie das mobile Laufwerk erneut an.";
constexpr char kMessageKernelKeptBeside[] =
    "HBCI-Daten einer früheren Sitzung, die auf diesem PC aufbewahrt waren, wurden nicht übernommen, "
    "weil sich die HBCI-Daten auf dem mobilen Laufwerk seitdem geändert haben. "
    "Sie wurden auf dem Laufwerk gesondert aufbewahrt; der Support kann sie wiederherstellen:";
// Another drive's session is still in use on this PC: its data folder follows.
constexpr char kMessageOtherDriveInUse[] =
    "Orbana Software läuft auf diesem PC noch mit einem anderen mobilen Laufwerk (dessen Daten liegen in ";
constexpr char kMessageOtherDriveInUseAdvice[] =
    ").\nDamit die Einstellungen der beiden Laufwerke nicht vermischt werden, werden die Einstellungen "
    "dieses Laufwerks jetzt nicht geladen; auf keinem der beiden Laufwerke wird etwas geändert.\n"
    "Bitte beenden Sie Orbana Software, werfen Sie das andere Laufwerk ordnungsgemäß aus und schließen "
    "Sie dieses Laufwerk danach erneut an.";
// A stop's kernel data kept beside the drive's newer set; the kept folder follows.
constexpr char kMessageKernelSessionKeptBeside[] =
    "Die HBCI-Daten dieser Sitzung wurden nicht über die HBCI-Daten auf dem mobilen Laufwerk geschrieben, "
    "weil diese sich seit dem Einrichten an diesem PC geändert haben (zum Beispiel an einem anderen PC).\n"
    "Es ist nichts verloren gegangen: Die HBCI-Daten dieser Sitzung wurden auf dem Laufwerk gesondert "
    "aufbewahrt; der Support kann sie wiederherstellen:";
constexpr char kMessageUserBusy[] =
    "Orbana Software arbeitet auf diesem PC bereits mit einem anderen mobilen Laufwerk.\n"
    "Bitte versuchen Sie es in einigen Minuten erneut.";
constexpr char kMessageNoRunLock[] =
    "Orbana Software kann nicht sicherstellen, dass nur ein Vorgang mit dem mobilen Laufwerk arbeitet, "
    "und hat deshalb nichts verändert.";
constexpr char kMessageRunBusy[] =
    "Orbana Software arbeitet bereits mit diesem mobilen Laufwerk.\n"
    "Bitte versuchen Sie es in einigen Minuten erneut.";
constexpr char kMessageFolderUnusable[] =
    "Der Ordner auf dem mobilen Laufwerk kann nicht verwendet werden, weil sein Name Zeichen enthält, "
    "die auf diesem PC nicht dargestellt werden können. Bitte benennen Sie ihn um:\n";

// Support: the switch and its forms ("-support", "-support:report:<file>",
// "-support:restore:<name>", "-support:merge:<name>").
constexpr char kSwitchSupport[] = "-support";
constexpr char kSupportReport[] = "report:";
constexpr char kSupportRestore[] = "restore:";
constexpr char kSupportMerge[] = "merge:";

// What support reads about each snapshot of the drive.
constexpr char kSupportRoleCurrent[] = "die aktuellen Einstellungen";
constexpr char kSupportRolePrevious[] = "die vorige Generation (von der letzten Ersetzung der reg.xml ersetzt)";
constexpr char kSupportRoleSession[] =
    "eine gesondert aufbewahrte Sitzung (sie begann nicht mit der ganzen reg.xml dieses Laufwerks, "
    "oder ihr Abbild war unvollständig)";
constexpr char kSupportRoleLeftKey[] =
    "die Einstellungen einer abgebrochenen Sitzung (reg.xml hatte sich seither geändert)";
constexpr char kSupportRoleDamaged[] =
    "eine beschädigte Datei (beiseitegelegt, als aus reg.old wiederhergestellt wurde)";
constexpr char kSupportRoleParked[] =
    "auf diesem PC zurückgelegte Einstellungen dieses Laufwerks (die nächste Einrichtung des Laufwerks auf "
    "diesem PC bringt sie auf das Laufwerk; sind dort schon neun reg.lft-Dateien aufbewahrt, erst wenn der "
    "Support eine davon in die Ablage gelegt hat)";
constexpr char kSupportParkedName[] = "auf diesem PC, Nr. ";
constexpr char kSupportRoleSetAside[] =
    "vom Support in die Support-Ablage gelegt (keine Einrichtung liest sie; \"Zurücklegen\" holt sie zurück)";
constexpr char kSupportHealthWhole[] = "vollständig";
constexpr char kSupportHealthMissing[] = "fehlt";
constexpr char kSupportHealthUnreadable[] = "nicht lesbar";
constexpr char kSupportHealthParseError[] = "fehlerhaft in Zeile ";
constexpr char kSupportHealthCutShort[] = "abgeschnitten";
constexpr char kSupportHealthNotThisKey[] = "nicht die Einstellungen von Orbana Software";
constexpr char kSupportHealthMalformed[] = "fehlerhaft aufgebaut";
constexpr char kSupportOrderUnexpected[] = "ungewohnte Reihenfolge, Unterschiede unsicher";
constexpr char kSupportEmptyKeySession[] =
    "enthält nur die Änderungen einer Sitzung, die ohne die gespeicherten Einstellungen begann";
constexpr char kSupportKeys[] = " Schlüssel, ";
constexpr char kSupportValues[] = " Werte";
constexpr char kSupportValue[] = " Wert";
constexpr char kSupportAgainstSnapshot[] = "gegenüber reg.xml: ";
constexpr char kSupportAdded[] = "hinzugefügt";
constexpr char kSupportChanged[] = "geändert";
constexpr char kSupportMissing[] = "fehlt";
constexpr char kSupportMissingMany[] = "fehlen";
constexpr char kSupportSame[] = "keine Unterschiede";
constexpr char kSupportInSnapshot[] = "in reg.xml: ";
constexpr char kSupportReportTitle[] = "Support-Bericht zu den Einstellungen auf dem mobilen Laufwerk";
constexpr char kSupportReportFolder[] = "Datenordner: ";
constexpr char kSupportReportMade[] = "Erstellt: ";
constexpr char kSupportReportOn[] = " auf ";
constexpr char kSupportReportDiffsOf[] = "Unterschiede zu reg.xml: ";
constexpr char kSupportKernelKept[] = "HBCI-Daten auf diesem PC aufbewahrt: ";
constexpr char kSupportKernelKeptName[] = "HBCI-Daten";
constexpr char kSupportLogTitle[] = "Vorfallprotokoll (orb.log):";
constexpr char kSupportLogEmpty[] = "(keine Einträge)";

// What support is told when a request is refused or done (caption kMessageCaption).
constexpr char kSupportBadName[] =
    "Dieser Name bezeichnet keine aufbewahrte Einstellungsdatei des Laufwerks. Möglich sind "
    "reg.old, reg.new und reg.ne2 bis reg.ne9, reg.lft und reg.lf2 bis reg.lf9, reg.bad und reg.ba2 bis reg.ba9:\n";
constexpr char kSupportNotFound[] = "Diese Datei gibt es im Datenordner des Laufwerks nicht:\n";
constexpr char kSupportNotRestorable[] =
    "Diese Datei ist keine vollständige Sicherung der Einstellungen und kann nicht wiederhergestellt werden:\n";
constexpr char kSupportSessionConfigured[] =
    "Orbana Software ist auf diesem PC gerade für dieses Laufwerk eingerichtet.\n"
    "Bitte beenden Sie zuerst Orbana Software und entfernen Sie das mobile Laufwerk ordnungsgemäß; "
    "stecken Sie es dann wieder an. Es wurde nichts wiederhergestellt.";
constexpr char kSupportFailed[] =
    "Die Einstellungen konnten nicht wiederhergestellt werden; die Dateien auf dem Laufwerk sind unverändert.";
constexpr char kSupportNothingToTake[] =
    "Diese Datei enthält keine Werte, die von reg.xml abweichen. Es wurde nichts geändert:\n";
constexpr char kSupportCannotMerge[] =
    "Die Werte können nicht sicher übernommen werden (eine der Dateien ist unvollständig oder ungewohnt geordnet). "
    "Es wurde nichts geändert:\n";
constexpr char kSupportReportRefused[] =
    "Der Bericht kann dort nicht geschrieben werden (nicht in den Datenordner des Laufwerks):\n";
constexpr char kSupportConfirmRestore[] =
    "reg.xml wird durch %s ersetzt.\nDie bisherige reg.xml bleibt als %s erhalten; "
    "eine zweite Wiederherstellung macht dies rückgängig.\n\nFortfahren?";
constexpr char kSupportConfirmMerge[] =
    "%d Werte aus %s werden in reg.xml übernommen.\nDie bisherige reg.xml bleibt als reg.old erhalten.\n";
// A restore of a file that holds only one session's changes: what reg.xml would
// lose, and the take-over offered instead (Ja / Nein / Abbrechen).
constexpr char kSupportConfirmPartialRestore[] =
    "%s enthält nur die Änderungen einer Sitzung, die ohne die gespeicherten Einstellungen begann: "
    "%d von %d Werten der reg.xml fehlen darin.\n"
    "Beim Wiederherstellen würde reg.xml durch %s ersetzt und diese Werte wären in den Einstellungen nicht mehr "
    "da (die bisherige reg.xml bliebe als %s erhalten).\n\n"
    "Ja: stattdessen Werte übernehmen (die %d hinzugefügten und geänderten Werte aus %s kommen in reg.xml, "
    "alle anderen bleiben; die bisherige reg.xml bleibt als reg.old erhalten)\n"
    "Nein: trotzdem wiederherstellen\n"
    "Abbrechen: nichts ändern";
constexpr char kSupportConfirmMergeOne[] =
    "1 Wert aus %s wird in reg.xml übernommen.\nDie bisherige reg.xml bleibt als reg.old erhalten.\n";

// The support forms for scripts: the exit code says what happened; a refusal is
// written to standard error and the incident log, never shown in a box.
constexpr int kSupportExitDone = 0;
constexpr int kSupportExitUnknownForm = 2;
constexpr int kSupportExitBadName = 3;
constexpr int kSupportExitNotFound = 4;
constexpr int kSupportExitNotRestorable = 5;
constexpr int kSupportExitSessionConfigured = 6;
constexpr int kSupportExitNothingToTake = 7;
constexpr int kSupportExitCannotMerge = 8;
constexpr int kSupportExitFailed = 9;
constexpr int kSupportExitDriveBusy = 10;
constexpr int kSupportExitNoDataFolder = 11;
constexpr int kSupportExitSeveralDataFolders = 12;
constexpr int kSupportExitReportInDataFolder = 13;
constexpr int kSupportExitReportNoFolder = 14;
constexpr int kSupportExitReportNotWritten = 15;
constexpr char kSupportUnknownForm[] =
    "Diesen Aufruf kennt orbwusb nicht. Möglich sind -support, -support:<Ordner>, "
    "-support:report:<Datei>, -support:restore:<Name>, -support:merge:<Name> und "
    "-support:hbci-restore:<Datei>:\n";
constexpr char kSupportNoDataFolder[] =
    "Es wurde kein Datenordner von Orbana Software gefunden (ein Ordner mit reg.xml oder einer "
    "aufbewahrten Einstellungsdatei auf einem Wechsellaufwerk oder USB-Laufwerk). Es wurde nichts getan.";
constexpr char kSupportSeveralDataFolders[] =
    "Es gibt mehrere Datenordner von Orbana Software. Bitte starten Sie den Aufruf im Datenordner des "
    "gewünschten Laufwerks (U3: mit U3_APP_DATA_PATH). Es wurde nichts getan. Gefunden:";
constexpr char kSupportReportNoFolder[] =
    "Der Bericht kann nicht geschrieben werden, weil es seinen Ordner nicht gibt:\n";
constexpr char kSupportReportNotWritten[] = "Der Bericht konnte nicht geschrieben werden:\n";
constexpr char kSupportExitCodeIs[] = "Rückgabewert ";
constexpr char kLogSupportRefused[] = "Support-Aufruf abgelehnt: ";

// Support's shelf on the drive, in the data folder: files support set aside.
constexpr char kSetAsideFolder[] = "Support-Ablage";
constexpr char kSupportConfirmSetAside[] =
    "%s wird in den Ordner Support-Ablage im Datenordner gelegt, als\n\"%s\".\n"
    "Dort liest sie keine Einrichtung; \"Zurücklegen\" holt sie zurück, solange ihr Name frei ist. "
    "Alle anderen Dateien bleiben, wie sie sind.\n\nFortfahren?";
constexpr char kSupportConfirmPutBack[] =
    "%s wird aus der Support-Ablage zurückgelegt und heißt wieder %s.\n"
    "Alle anderen Dateien bleiben, wie sie sind.\n\nFortfahren?";
constexpr char kSupportButtonSetAside[] = "In Ablage legen";
constexpr char kSupportButtonPutBack[] = "Zurücklegen";
constexpr char kSupportPlaceTaken[] =
    "Die Datei kann nicht zurückgelegt werden, weil es ihren Namen im Datenordner wieder gibt. "
    "Es wurde nichts geändert:\n";
constexpr char kSupportConfirmMergeOldAside[] =
    "Die bisherige reg.old wird in den Ordner Support-Ablage gelegt, als \"%s\".\n";
constexpr char kSupportConfirmMergeKeptStays[] = "%s bleibt, wie sie ist.\n\nFortfahren?";

// How the support window names the drive's data folder, found or given.
constexpr char kSupportFolderShown[] = "Datenordner: ";
constexpr char kSupportFolderNotData[] =
    "In diesem Ordner liegen keine gesicherten Einstellungen von Orbana Software "
    "(keine reg.xml, keine aufbewahrte Einstellungsdatei): ";
constexpr char kSupportNoDriveFound[] =
    "Es wurde kein Laufwerk mit Daten von Orbana Software gefunden. Bitte stecken Sie das mobile Laufwerk an "
    "und starten Sie das Support-Fenster erneut, oder nennen Sie den Datenordner: orbwusb -support:<Ordner>";
constexpr char kSupportChooseText[] =
    "Es gibt mehrere Datenordner von Orbana Software. Welchen soll das Support-Fenster zeigen?";

// Support and the previous generation of the HBCI kernel data: the form for
// scripts ("-support:hbci-restore:<file>", or "*" for every file that differs),
// the window's list (its label and button are in the window's template), and
// what support is told.
constexpr char kSupportHbciRestore[] = "hbci-restore:";
constexpr char kSupportHbciEvery[] = "*";
constexpr char kSupportHbciNone[] = "(keine)";
constexpr char kSupportHbciChanged[] = "geändert";
constexpr char kSupportHbciDeleted[] = "gelöscht";
constexpr char kSupportHbciNow[] = "jetzt: ";
constexpr char kSupportHbciPrevious[] = "vorige Generation: ";
constexpr char kSupportHbciReportTitle[] = "HBCI-Daten, die von ihrer vorigen Generation abweichen (hbkerne-):";
constexpr char kSupportHbciConfirmOne[] =
    "Diese Datei der HBCI-Daten wird durch ihre vorige Generation ersetzt:\n%s\n"
    "Was sie ersetzt, bleibt als vorige Generation erhalten; eine zweite Wiederherstellung macht dies "
    "rückgängig.\n\nFortfahren?";
constexpr char kSupportHbciConfirmMany[] =
    "Diese %d Dateien der HBCI-Daten werden durch ihre vorige Generation ersetzt:\n%s\n"
    "Was sie ersetzen, bleibt als vorige Generation erhalten; eine zweite Wiederherstellung macht dies "
    "rückgängig.\n\nFortfahren?";
constexpr char kSupportHbciUnknown[] =
    "Zu diesem Namen gibt es keine vorige Generation der HBCI-Daten, die von der Datei auf dem Laufwerk "
    "abweicht (die Namen nennen das Support-Fenster und der Support-Bericht, z. B. bpd\\12345678.bpd; "
    "* steht für alle). Es wurde nichts geändert:\n";
constexpr char kSupportHbciNothing[] =
    "Keine Datei der HBCI-Daten weicht von ihrer vorigen Generation ab. Es wurde nichts geändert.";
constexpr char kSupportHbciFailed[] =
    "Die HBCI-Daten konnten nicht wiederhergestellt werden; die Dateien auf dem Laufwerk sind unverändert.";
constexpr char kLogHbciRestored[] = "Support: HBCI-Daten aus der vorigen Generation wiederhergestellt: ";
constexpr char kLogHbciRestoredAside[] = "; was sie ersetzten, ist jetzt die vorige Generation";

// The incident log's words (launcher/IncidentLog.h says what goes in it).
constexpr char kLogActionConfig[] = "Einrichtung";
constexpr char kLogActionCleanup[] = "Aufräumen";
constexpr char kLogActionStop[] = "Beenden";
constexpr char kLogActionUpdate[] = "Aktualisierung";
constexpr char kLogActionSupport[] = "Support";
constexpr char kLogBoxShown[] = "Meldung: ";
// How the import's parse error begins (its quote of the file is not logged).
constexpr char kParseErrorLead[] = "Parse error in line ";
constexpr char kLogSessionKept[] = "Sitzung aufbewahrt als ";
constexpr char kLogBecauseNotWhole[] =
    " (sie begann nicht mit der ganzen reg.xml dieses Laufwerks, oder ihr Abbild war unvollständig)";
constexpr char kLogBecauseLeftKey[] = " (Schlüssel einer abgebrochenen Sitzung; reg.xml hatte sich seither geändert)";
constexpr char kLogLeftKeyBecameSnapshot[] = "Schlüssel einer abgebrochenen Sitzung wurde zur reg.xml";
constexpr char kLogOtherDriveInUse[] =
    "Einstellungen nicht geladen: die Sitzung eines anderen Laufwerks läuft noch auf diesem PC: ";
constexpr char kLogSessionFolder[] = "Gestartet aus einem anderen Ordner des Laufwerks; gesichert wird in den "
                                     "Datenordner der Sitzung: ";
constexpr char kLogKernelKeptBeside[] = "HBCI-Daten der Sitzung gesondert aufbewahrt als ";
constexpr char kLogNotThisDrive[] =
    "Nichts gesichert: die Sitzung auf diesem PC gehört zu einem anderen Laufwerk: ";
constexpr char kLogParked[] = "Einstellungen auf diesem PC zurückgelegt, bis ihr Laufwerk wieder eingerichtet wird";
constexpr char kLogParkedNotDropped[] =
    "Zurückgelegte Einstellungen gesichert, ihr Platz auf diesem PC konnte aber nicht entfernt werden";
constexpr char kLogParkedKindFull[] =
    "Einstellungen auf diesem PC zurückgelegt: neun reg.lft-Dateien auf dem Laufwerk, keine weitere möglich";
constexpr char kLogSaveFailed[] = "Sicherung der Einstellungen fehlgeschlagen, Windows-Fehler ";
constexpr char kLogKernelSaveFailed[] = "Sicherung der HBCI-Daten fehlgeschlagen, Windows-Fehler ";
constexpr char kLogKernelRefused[] =
    "HBCI-Daten nicht zurückgeschrieben: ihre Kopie auf diesem PC war nie vollständig (Einrichtung unterbrochen); die HBCI-Daten des Laufwerks bleiben unverändert";
constexpr char kLogRecoveredSnapshot[] = "Unterbrochene Ersetzung der reg.xml abgeschlossen";
constexpr char kLogRecoveryUnfinished[] =
    "Unterbrochene Ersetzung der reg.xml konnte nicht abgeschlossen werden (Datei in Gebrauch); der nächste Start "
    "versucht es erneut";
constexpr char kLogRecoveredKernel[] = "Unterbrochene Übertragung der HBCI-Daten abgeschlossen oder zurückgenommen";
constexpr char kLogLockWaited[] = "Auf einen anderen Lauf mit diesem Laufwerk gewartet, Millisekunden: ";
constexpr char kLogLockGaveUp[] = "Das Laufwerk blieb von einem anderen Lauf belegt; nichts wurde getan";
constexpr char kLogHostFilesLeft[] = "Dateien auf dem Host-PC nicht entfernt (der nächste Lauf entfernt sie): ";
constexpr char kLogRestored[] = "Support: wiederhergestellt aus ";
constexpr char kLogRestoredAside[] = "; die ersetzte reg.xml liegt jetzt als ";
constexpr char kLogMerged[] = "Support: Werte übernommen aus ";
constexpr char kLogMergedCount[] = ", Anzahl: ";
constexpr char kLogMergedAside[] = "; die ersetzte reg.xml liegt jetzt als reg.old";
// Paths the application saved, moved to this session's folders (a count only).
constexpr char kLogPathsMoved[] = "Gespeicherte Pfade auf die Ordner dieser Sitzung umgestellt, Anzahl: ";
constexpr char kLogPathsNotAllMoved[] = "Nicht jeder gespeicherte Pfad konnte umgestellt werden";
constexpr char kLogSetAside[] = "Support: in die Support-Ablage gelegt: ";
constexpr char kLogSetAsideAs[] = " als ";
constexpr char kLogPutBack[] = "Support: zurückgelegt: ";
constexpr char kLogPutBackAs[] = " als ";

// The settings key below HKEY_CURRENT_USER (shared with the bank-code setup) and its values.
inline constexpr auto& kSettingsKey = shared::kSettingsKey;
inline constexpr auto& kSettingsKeyParent = shared::kSettingsKeyParent;
inline constexpr auto& kSettingsKeyName = shared::kSettingsKeyName;
inline constexpr auto kSettingsKeyFullPathJoined = shared::JoinNames("HKEY_CURRENT_USER\\", kSettingsKey);
inline constexpr auto& kSettingsKeyFullPath = kSettingsKeyFullPathJoined.text;
constexpr char kValueIsMobileVersion[] = "IsMobileVersion";
constexpr char kValueDeviceType[] = "MVDeviceType";
constexpr char kValueLocalDataPath[] = "LocalDataPath";
constexpr char kValueAppDeviceExecPath[] = "AppDeviceExecPath";
constexpr char kValueAppHostExecPath[] = "AppHostExecPath";
constexpr char kValueLastBackup[] = "LastBackup";
inline constexpr auto& kValueBankDataTmp = shared::kBankDataTmpValue;
constexpr char kLastBackupFormat[] = "%04d%02d%02d";

// The launcher's own six values of the settings key, written at every host
// configuration in this order (the first five by their index, the date last).
// Left out where a key is compared for what the banking application keeps.
constexpr const char* kLauncherValues[] = {
    kValueIsMobileVersion, kValueDeviceType,      kValueLocalDataPath,
    kValueAppDeviceExecPath, kValueAppHostExecPath, kValueLastBackup,
};
static_assert(sizeof(kLauncherValues) / sizeof(kLauncherValues[0]) == 6, "the launcher writes six values");

// Snapshot of the settings key, directly in the application data folder.
constexpr char kSnapshotFileName[] = "reg.xml";
// Beside it, each no longer than the snapshot's name (a data folder at the path
// limit must still hold them; launcher/SessionKeeper.h says what each is for):
// the file the last replacement of reg.xml replaced, then the kept kinds, newest
// first, and the two staging names of a replacement.
constexpr char kPreviousSnapshotFileName[] = "reg.old";
constexpr const char* kKeptSessionNames[] = {"reg.new", "reg.ne2", "reg.ne3", "reg.ne4", "reg.ne5",
                                             "reg.ne6", "reg.ne7", "reg.ne8", "reg.ne9"};
constexpr const char* kKeptLeftoverNames[] = {"reg.lft", "reg.lf2", "reg.lf3", "reg.lf4", "reg.lf5",
                                              "reg.lf6", "reg.lf7", "reg.lf8", "reg.lf9"};
constexpr const char* kKeptDamagedNames[] = {"reg.bad", "reg.ba2", "reg.ba3", "reg.ba4", "reg.ba5",
                                             "reg.ba6", "reg.ba7", "reg.ba8", "reg.ba9"};
// The kept files the user has been told of, remembered with the drive's data
// (not on the host, which keeps nothing of the customer's after a clean-up).
constexpr char kToldFileName[] = "reg.tld";
constexpr char kSnapshotWritingName[] = "reg.xm-";
constexpr char kSnapshotCommittedName[] = "reg.xm~";          // reg.xml goes to reg.old
constexpr char kSnapshotCommittedDamagedName[] = "reg.xb~";   // reg.xml goes to reg.bad
// A kept file's image committed for a restore: the kept name with this ending.
// reg.xml goes to the kept name (whose bytes the image holds), the image to reg.xml.
constexpr char kSnapshotSwapEnding[] = "~";

// The launcher's own run-time state, beside the settings key (never inside it,
// where the banking application would see it and the snapshot would carry it).
// "UnrestoredSnapshot" names the snapshot the last host configuration could not
// restore whole; the application stop then leaves that file alone.
constexpr char kStateKeyName[] = "Orbana_MV_Launcher";
inline constexpr auto kStateKeyJoined = shared::JoinNames(kSettingsKeyParent, "\\", kStateKeyName);
inline constexpr auto& kStateKey = kStateKeyJoined.text;
constexpr char kValueUnrestoredSnapshot[] = "UnrestoredSnapshot";

// Folder names appended to the environment's paths.
inline constexpr auto kDirHbciKernelJoined = shared::JoinNames("\\", shared::kHbciKernelFolder);
inline constexpr auto& kDirHbciKernel = kDirHbciKernelJoined.text;
inline constexpr auto kDirHbciKernelRelativeJoined = shared::JoinNames(shared::kHbciKernelFolder, "\\");
inline constexpr auto& kDirHbciKernelRelative = kDirHbciKernelRelativeJoined.text;
inline constexpr auto kDirHbciKernelSlashJoined = shared::JoinNames(kDirHbciKernel, "\\");
inline constexpr auto& kDirHbciKernelSlash = kDirHbciKernelSlashJoined.text;
inline constexpr auto& kDirBankData = shared::kBankDataFolder;
constexpr char kDirCatClient[] = "\\CatClient\\";
constexpr char kDirTemp[] = "\\temp";
constexpr char kDirTempSlash[] = "\\temp\\";
// The host's and the drive's database folder (the data sources' files lie in it).
constexpr char kDatabaseFolder[] = "database";
inline constexpr auto kDirDatabaseJoined = shared::JoinNames("\\", kDatabaseFolder);
inline constexpr auto& kDirDatabase = kDirDatabaseJoined.text;
inline constexpr auto kDirDatabaseSlashJoined = shared::JoinNames(kDirDatabase, "\\");
inline constexpr auto& kDirDatabaseSlash = kDirDatabaseSlashJoined.text;
constexpr char kDirDefaultDocuments[] = "\\Dokumente\\";
constexpr char kDirUserDocuments[] = "\\Orbana Software\\Dokumente";

// Window message posted to all top-level windows at host clean-up.
constexpr char kCleanUpMessage[] = "Orbana_App_CleanUp";

// The program files, in the order of copying, of the progress steps and of
// removal: the application's executables, help file, component libraries and
// data files, then the launcher itself and the run-time libraries it ships.
constexpr const char* kProgramFiles[] = {
    // the application's main executable, a further executable, the help file
    "Orbana.exe", "OrbUpdate.exe", "Orbana.chm",
    // 40 component libraries
    "orbcore.dll", "orbgui.dll", "orbkernel.dll", "orbdb.dll", "orbdbsql.dll", "orbhbci.dll",
    "orbhbcisig.dll", "orbcrypt.dll", "orbzip.dll", "orbprint.dll", "orbreport.dll",
    "orbchart.dll", "orbsepa.dll", "orbdta.dll", "orbswift.dll", "orbmt940.dll", "orbcamt.dll",
    "orbkonto.dll", "orbdepot.dll", "orbkurs.dll", "orbwp.dll", "orbbudget.dll",
    "orbkategorie.dll", "orbtermin.dll", "orbadress.dll", "orbimport.dll", "orbexport.dll",
    "orbbackup.dll", "orbsync.dll", "orbonline.dll", "orbtan.dll", "orbchip.dll",
    "orbpinpad.dll", "orbupdate.dll", "orbhelp.dll", "orblang.dll", "orbutil.dll", "orbxml.dll",
    "orbnet.dll", "orblog.dll",
    // 15 data files .INF, 4 data files .WVD
    "BANKEN.INF", "LAENDER.INF", "WAEHRUNG.INF", "BUCHART.INF", "TEXTSCHL.INF", "KATEGOR.INF",
    "FELDER.INF", "FORMULAR.INF", "DRUCK.INF", "MASKEN.INF", "MELDUNG.INF", "HILFE.INF",
    "FEIERTAG.INF", "BORSEN.INF", "ZAHLART.INF", "STANDARD.WVD", "KONTEN.WVD", "DEPOT.WVD",
    "ZAHLUNG.WVD",
    // the launcher and the run-time libraries
    "orbwusb.exe", "msvcr100.dll", "msvcp100.dll", "mfc100deu.dll", "mfc100.dll", "mfc42.dll",
    "msvcirt.dll", "msvcp60.dll", "msvcrt.dll",
};
static_assert(sizeof(kProgramFiles) / sizeof(kProgramFiles[0]) == 71, "the program-file list has 71 entries");

}  // namespace orbnames
