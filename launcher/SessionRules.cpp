#include "launcher/SessionRules.h"

// Each function is one section of the table in SessionKeeper.h; its rows are
// tried in the table's order, and the first that fits decides.

LeftKeyAction DecideLeftKey(const CSessionRecord& record, const CLeftKeyFacts& facts)
{
    if (facts.exported == ExportResult::KeyMissing)
        return LeftKeyAction::Discard;
    // Another drive's session whose application still runs would go on writing
    // into whatever key stands here: neither taken nor replaced.
    if (!facts.ownDrive && facts.inUse)
        return LeftKeyAction::Wait;
    // host = base: the session changed nothing since the key was saved.
    if (facts.hostIsBase || facts.holdsNoSettings)
        return LeftKeyAction::Discard;
    // Another drive's key, or nothing to compare with or write to: kept on the host.
    if (!facts.ownDrive || !facts.driveReachable || facts.exported == ExportResult::Failed)
        return LeftKeyAction::Park;
    if (facts.addsNothing)
        return LeftKeyAction::Discard;
    // drive = base: the session began with the whole reg.xml that is still on
    // the drive, so the newest settings go over it.
    if (facts.exported == ExportResult::Complete && record.present && record.state == RestoreState::Restored &&
        facts.snapshotAsBegun)
        return LeftKeyAction::BecomeSnapshot;
    // Both changed (or nothing says the key began as reg.xml): kept beside.
    return LeftKeyAction::KeepBeside;
}

LeftKeyAction LeftKeyFallback(LeftKeyAction failed)
{
    switch (failed) {
    case LeftKeyAction::BecomeSnapshot: return LeftKeyAction::KeepBeside;
    case LeftKeyAction::KeepBeside: return LeftKeyAction::Park;   // a full or read-only drive
    case LeftKeyAction::Discard:
    case LeftKeyAction::Park:
    case LeftKeyAction::LeaveInPlace:
    case LeftKeyAction::Wait: break;
    }
    return LeftKeyAction::LeaveInPlace;
}

RestoreFrom DecideRestoreSource(SnapshotFile snapshot, bool previousExists)
{
    switch (snapshot) {
    case SnapshotFile::Missing:
        // reg.xml lost beside a whole generation: that generation, not a first start.
        return previousExists ? RestoreFrom::Previous : RestoreFrom::Nothing;
    case SnapshotFile::Unreadable:
    case SnapshotFile::Present: break;
    }
    return RestoreFrom::Snapshot;
}

bool RestoreFromPreviousInstead(bool snapshotDamaged, bool previousExists)
{
    return snapshotDamaged && previousExists;
}

std::vector<CFolderMove> DecideFolderMoves(const CSessionFolders& last, const CSessionFolders& now)
{
    using savedpaths::NormalFolder;
    using savedpaths::SameName;
    std::vector<CFolderMove> named;
    const auto pair = [&named](const std::wstring& from, const std::wstring& to) {
        const std::wstring f = NormalFolder(from), t = NormalFolder(to);
        if (!f.empty() && !t.empty())
            named.push_back({f, t});
    };
    pair(last.program, now.program);
    pair(last.data, now.data);
    pair(last.documents, now.documents);
    pair(last.host, now.host);
    // The root moves only where it is the drive's for certain: every drive
    // folder of the session on it.
    const auto commonRoot = [](const CSessionFolders& folders) {
        std::wstring root;
        for (const std::wstring* folder : {&folders.program, &folders.data, &folders.documents}) {
            if (folder->empty())
                continue;
            const std::wstring own = savedpaths::DriveRoot(*folder);
            if (own.empty() || (!root.empty() && !SameName(own, root)))
                return std::wstring();
            root = own;
        }
        return root;
    };
    pair(commonRoot(last), commonRoot(now));

    std::vector<CFolderMove> moves;
    bool anyMoves = false;
    for (const CFolderMove& move : named) {
        bool ambiguous = false, known = false;
        for (const CFolderMove& other : named) {
            if (SameName(move.from, other.from)) {
                ambiguous = ambiguous || !SameName(move.to, other.to);
            }
        }
        for (const CFolderMove& taken : moves)
            known = known || SameName(move.from, taken.from);
        if (ambiguous || known)
            continue;
        moves.push_back(move);
        anyMoves = anyMoves || !SameName(move.from, move.to);
    }
    return anyMoves ? moves : std::vector<CFolderMove>();
}

std::string KeyTimesEntry(const std::string& keyTimes, const std::string& snapshot)
{
    if (keyTimes.empty() || snapshot.empty() || snapshot == "none")
        return std::string();
    return keyTimes + " " + snapshot;
}

bool SettingsKnownSaved(const CSessionRecord& record, const CKnownSavedFacts& facts)
{
    if (!record.present || !facts.driveReachable || !facts.ownDrive || record.keyTimes.empty())
        return false;
    const std::string now = KeyTimesEntry(facts.keyTimes, facts.snapshot);
    return !now.empty() && now == record.keyTimes;
}

SaveSettingsAction DecideSaveSettings(const CSessionRecord& record, const CSaveSettingsFacts& facts)
{
    if (facts.exported == ExportResult::KeyMissing)
        return SaveSettingsAction::NothingToSave;
    if (facts.driveReachable && !facts.ownDrive)
        return SaveSettingsAction::NotThisDrive;
    if (!facts.driveReachable || facts.exported == ExportResult::Failed)
        return SaveSettingsAction::Fail;
    // The clean-up writes only what the drive lacks: not the launcher's own
    // values (a first start, a new date) over a reg.xml that holds the rest.
    if (facts.cleanup && facts.addsNothing)
        return SaveSettingsAction::Unchanged;
    // reg.xml is replaced only by a whole key that began as this drive's whole
    // current reg.xml; a drive without a record of ours keeps the plain rule. Where
    // reg.xml is gone, a whole key takes its place: nothing is overwritten, and
    // the next configuration restores the newest settings, not an older reg.old.
    const bool replaceable =
        facts.exported == ExportResult::Complete &&
        (facts.snapshotMissing || !record.present ||
         (record.state == RestoreState::Restored && facts.snapshotAsBegun));
    if (replaceable)
        return facts.sameAsSnapshot ? SaveSettingsAction::Unchanged : SaveSettingsAction::Replace;
    if (facts.sameAsSaved || facts.addsNothing)
        return SaveSettingsAction::Unchanged;
    return SaveSettingsAction::KeepBeside;
}

SaveSettingsAction SaveSettingsFallback(SaveSettingsAction failed)
{
    return failed == SaveSettingsAction::Replace ? SaveSettingsAction::KeepBeside : SaveSettingsAction::Fail;
}

SaveKernelAction DecideSaveKernel(const CSessionRecord& record, const CSaveKernelFacts& facts)
{
    if (!facts.hostFolderGiven)
        return SaveKernelAction::Nothing;
    if (facts.driveReachable && !facts.ownDrive)
        return SaveKernelAction::NotThisDrive;
    if (!facts.hostFolderExists)
        return SaveKernelAction::Nothing;
    if (!facts.driveReachable)
        return SaveKernelAction::Fail;
    // host = base: the session wrote nothing into the host set.
    if (facts.hostIsBase)
        return SaveKernelAction::Nothing;
    // A host set that was never recorded whole (a copy that failed, or a
    // configuration cut before it) is never carried back over the drive's.
    if (record.present && record.kernelOnHost != HostCopy::Whole)
        return SaveKernelAction::Refuse;
    // drive = base (a host without a record keeps the plain rule): nobody wrote
    // the drive's set since the copy, so the host's goes over it.
    if (!record.present || facts.driveIsBase)
        return SaveKernelAction::Carry;
    return SaveKernelAction::KeepBeside;
}

CCleanupPlan DecideCleanup(const CSessionRecord& record, const CCleanupFacts& facts)
{
    CCleanupPlan plan;
    // Settings: whatever could not be saved waits on the host for its drive.
    bool settingsSafe = !facts.keyPresent;
    if (!settingsSafe) {
        if (facts.ownDrive && facts.driveReachable)
            settingsSafe = facts.settingsSaved;
        else if (facts.driveReachable && facts.otherInUse) {
            // Another drive's session still in use: its key is neither taken nor moved.
            plan.deleteKey = false;
            settingsSafe = true;
        } else if (facts.driveReachable)   // another drive's session is not this clean-up's to save:
            settingsSafe = !record.present || facts.keyIsBase;   // it goes only as its last save
        else   // nothing could be compared or saved: kept, whatever the record says
            settingsSafe = false;
    }
    if (!settingsSafe) {
        plan.deleteKey = false;
        plan.parkKey = true;
    }
    // Kernel data: the host folder is this run's; only its own drive's unsaved
    // set (or any set while the drive is gone) stays.
    bool kernelSafe = !facts.hostKernelExists;
    if (!kernelSafe) {
        if (facts.ownDrive && facts.driveReachable)   // a set the drive holds already keeps nothing
            kernelSafe = facts.kernelSaved || facts.hostKernelOnDrive;
        else
            kernelSafe = facts.driveReachable;
    }
    if (!kernelSafe) {
        plan.deleteKernel = false;
        plan.keepKernel = true;
    }
    plan.tell = (!settingsSafe || !kernelSafe) && (facts.ownDrive || !facts.driveReachable);
    return plan;
}

LeftKernelAction DecideLeftKernel(const CSessionRecord& previous, const CLeftKernelFacts& facts)
{
    if (!previous.present || !facts.folderExists)
        return LeftKernelAction::Nothing;
    // host = base: the session wrote nothing into it since the copy or the save.
    if (facts.hostIsBase)
        return facts.inThisRunsHostFolder ? LeftKernelAction::Drop : LeftKernelAction::Nothing;
    // drive = base: only a copy that arrived whole, over the very set it was made
    // from, is carried back; any other is judged as kept data are.
    if (facts.ownDrive && previous.kernelOnHost == HostCopy::Whole && facts.driveIsBase)
        return LeftKernelAction::Save;
    return LeftKernelAction::Keep;
}

LeftKernelAction LeftKernelFallback(LeftKernelAction failed)
{
    return failed == LeftKernelAction::Save ? LeftKernelAction::Keep : failed;
}

KeptKernelAction DecideKeptKernel(const CKeptKernel& kept, const CKeptKernelFacts& facts)
{
    if (!facts.folderExists)
        return KeptKernelAction::Forget;
    if (!facts.ownDrive)
        return facts.inThisRunsHostFolder ? KeptKernelAction::MoveAside : KeptKernelAction::Leave;
    if (!facts.driveReachable)
        return facts.inThisRunsHostFolder ? KeptKernelAction::MoveAside : KeptKernelAction::Leave;
    if (facts.driveHoldsAll)
        return KeptKernelAction::Drop;
    // Carried over only a drive set that nobody wrote since they were kept, and
    // only when they arrived whole on the host in the first place.
    if (kept.whole && facts.driveSetWhole && facts.driveUnchanged)
        return KeptKernelAction::CarryOver;
    return KeptKernelAction::KeepBeside;
}

KeptKernelAction KeptKernelFallback(KeptKernelAction failed, const CKeptKernelFacts& facts)
{
    switch (failed) {
    case KeptKernelAction::CarryOver: return KeptKernelAction::KeepBeside;
    case KeptKernelAction::MoveAside: return KeptKernelAction::Leave;
    case KeptKernelAction::KeepBeside:
    case KeptKernelAction::Drop:
        return facts.inThisRunsHostFolder ? KeptKernelAction::MoveAside : KeptKernelAction::Leave;
    case KeptKernelAction::Forget:
    case KeptKernelAction::Leave: break;
    }
    return KeptKernelAction::Leave;
}
