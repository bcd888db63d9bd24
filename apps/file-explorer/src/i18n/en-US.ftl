# Files — en-US message catalog (the source catalog).
#
# Variables are data supplied by the program: counts and other quantities arrive
# as numbers, everything else as plain text that is already formatted (sizes,
# times, names, paths, error texts). A variable never carries preformatted
# Fluent source, so its value is inserted as it stands.

files-time-unknown = unknown time

## Keyboard shortcuts

files-shortcuts-title = Keyboard shortcuts
files-shortcuts-summary = Work with files without the pointer
files-shortcuts-primary = Primary is the Control key, or the Command (Super) key
files-shortcuts-navigate = Move: arrow keys, Home, End · extend the selection: Shift · parent folder: Backspace
files-shortcuts-grid = In the grid, the arrow keys move across rows and columns
files-shortcuts-open = Open: Enter · rename: F2 · select all: Primary + A
files-shortcuts-location = Edit location: Primary + L · refresh: F5
files-shortcuts-new-folder = New folder: Primary + Shift + N
files-shortcuts-edit = Copy: Primary + C · cut: Primary + X · paste: Primary + V · undo Move to Trash: Primary + Z
files-shortcuts-hidden = Show or hide hidden files: Primary + H
files-shortcuts-size = Change item size: Primary + + / − · reset size: Primary + 0
files-shortcuts-context = Item menu: Menu key · move to Trash: Delete · clear the selection: Escape
files-shortcuts-close = Show this reference: ? or F1 · close sheets and menus: Escape

## Availability actions and status

files-keep-offline = Keep Offline
files-use-automatic-storage = Use Automatic Storage
files-pinned-by-parent = Pinned by Parent Folder
files-retry-download = Retry Download
files-free-local-space = Free Local Space
files-no-pin-needed = No selected item needs an offline pin
files-no-direct-pin = No direct offline pin can be changed here
files-keeping-offline =
    { $count ->
        [one] Keeping { $count } item offline
       *[other] Keeping { $count } items offline
    }
files-using-automatic =
    { $count ->
        [one] Using automatic storage for { $count } item
       *[other] Using automatic storage for { $count } items
    }
files-offline-policy-failed = Could not change offline storage: { $errors }
files-no-retryable-transfer = No selected item has a transfer to retry
files-retrying-transfers =
    { $count ->
        [one] Retrying { $count } transfer
       *[other] Retrying { $count } transfers
    }
files-retry-failed = Could not retry the transfer: { $errors }
files-no-local-space-releasable = No selected item can release local space
files-freeing-local-space =
    { $count ->
        [one] Freeing local space of { $count } item
       *[other] Freeing local space of { $count } items
    }
files-free-local-space-failed = Could not free local space: { $errors }
files-eviction-needs-confirmation = Safety could not be verified; confirmation is required
files-destructive-eviction-title = Remove an unverified local copy?
files-destructive-eviction-summary =
    { $count ->
        [one] { $count } item is in use or has no verified copy elsewhere.
       *[other] { $count } items are in use or have no verified copy elsewhere.
    }
files-destructive-eviction-no-replica = No durable copy on another device could be confirmed.
files-destructive-eviction-loss = Changes that exist only on this device may be lost.
files-destructive-eviction-protected = Items kept offline are not affected.
files-destructive-eviction-confirm = Remove Local Copy Anyway
files-destructive-eviction-started =
    { $count ->
        [one] Removing the local copy of { $count } item
       *[other] Removing the local copies of { $count } items
    }
files-permanent-delete-title = Delete permanently?
files-permanent-delete-summary =
    { $count ->
        [one] { $count } item will be deleted permanently.
       *[other] { $count } items will be deleted permanently.
    }
files-permanent-delete-loss = This cannot be undone.
files-permanent-delete-confirm = Delete Permanently
files-empty-trash-title = Empty the Trash?
files-empty-trash-summary = { $count ->
    [one] 1 item will be removed from Trash.
   *[other] All { $count } items will be removed from Trash.
}
files-empty-trash-confirm = Empty Trash

## Properties and availability sheet

files-property-collaborative-record = Collaborative record: { $record }
files-property-content = Content: { $hash }…
files-residency-metadata-only = metadata only
files-residency-partly-local = partly local ({ $bytes } bytes)
files-residency-local = local ({ $bytes } bytes)
files-property-on-device = On this device: { $state }
files-property-sharing =
    Sharing: { $count } active { $count ->
        [one] grant
       *[other] grants
    }
files-property-history =
    History: { $versions } { $versions ->
        [one] version
       *[other] versions
    }, { $conflicts } open { $conflicts ->
        [one] conflict
       *[other] conflicts
    }
files-properties-collab-summary = Filesystem and verified collaborative metadata
files-availability-title = Availability — { $name }
files-availability-title-short = Availability…
files-not-stored = Not stored on this device
files-partly-stored = Partly stored on this device ({ $bytes } bytes)
files-stored = Stored on this device ({ $bytes } bytes)
files-kept-offline-parent = Kept offline by a parent folder
files-kept-offline = Kept offline
files-automatic-storage = Automatic storage
files-replica-unverified = Replicas not verified yet
files-replica-counts = Replicas: { $reachable } reachable, { $durable } durable
files-transfer-state = Transfer: { $state }
files-transfer-idle = idle
files-transfer-queued = queued
files-transfer-downloading = downloading
files-transfer-uploading = uploading
files-transfer-verifying = verifying

## Sharing

files-search-collaborative-records = Collaborative files
files-search-record-provenance = { $path } · record { $record }
files-copy-one-time-link = Copy One-Time Link
files-share-composer-named = Share with { $person } · { $permission } · { $expiry }
files-share-composer-link = Share Link · { $permission } · { $expiry } · { $uses }
files-share-choice-view = can view
files-share-choice-edit = can edit
files-share-choice-day = for one day
files-share-choice-week = for one week
files-share-choice-month = for one month
files-share-choice-never = without expiry
files-share-choice-one-use = one use
files-share-choice-bounded-uses =
    { $count ->
        [one] { $count } use
       *[other] { $count } uses
    }
files-share-creating = Creating share…
files-share-invalid-options = These sharing options are not valid
files-share-link-needs-expiry = Share links need an expiry time
files-share-invalid-uses = Share links require a use limit from 1 to 1,000
files-share-recipient-unreachable = This person has no device that can receive the share
files-sharing-access = Sharing and Access…
files-share-with = Share with { $person }
files-revoke-subject = Revoke Access for { $subject }
files-shared-link = shared link
files-share-link-pending = A share link is already being created
files-share-change-pending = A sharing change is already in progress
files-select-collaborative-file = Select a collaborative file first
files-select-shared-file = Select a shared file first
files-sharing-unavailable = Sharing is not available for this item
files-creating-one-use-link = Creating a one-time link…
files-share-with-progress = Sharing with { $person }…
files-revoking-access = Revoking access…
files-not-shared = Not shared
files-anyone-link = Anyone with the link
files-can-view = can view
files-can-edit = can edit
files-grant-active = active
files-grant-expired = expired
files-grant-revoked = revoked
files-grant-exhausted = used up
files-no-expiry = no expiry
files-expires = expires { $time }
files-share-grant-line = { $subject } · { $permission } · { $status } · { $expiry }
files-sharing-title = Sharing — { $name }
files-certified-devices = { $person } ({ $devices })
files-certified-device-detail = { $device } · { $fingerprint } · { $capabilities } · issued { $issued } · { $expiry }
files-device-cap-own = owns workspaces
files-device-cap-admit = admits devices
files-device-cap-host = acts as host
files-device-cap-read-all = reads all workspaces
files-device-cap-member = member
files-sharing-summary =
    { $count ->
        [one] { $count } active grant
       *[other] { $count } active grants
    }
files-link-copied = One-time link copied
files-share-created = Share created
files-share-created-pending = Shared with { $person }; delivery is pending
files-share-created-delivered = Shared with { $person }
files-access-revoked = Access revoked
files-share-inactive = This share is no longer active

## History and conflict resolution

files-version-history = Version History…
files-restore-previous = Restore Previous Version
files-resolve-keep-current = Keep Current · { $conflict }
files-resolve-use-other = Use Other · { $conflict } · { $device }
files-history-version-line = { $action } · { $time } · { $device }
files-history-older = Older versions
files-conflict-needs-review = This conflict needs a review
files-conflict-resolved-strategy = Conflict resolved: { $strategy }
files-conflict-resolved = Conflict resolved
files-strategy-keep-current = Keep Current
files-strategy-use-other = Use Other
files-strategy-keep-both = Keep Both
files-strategy-merge = Merge
files-conflict-line = Conflict { $conflict } · { $status }
files-conflict-resolve-hint = Choose which version to keep from the item menu
files-conflict-unsupported-hint = This conflict cannot be resolved in Files
files-history-title = History — { $name }
files-history-summary = Recorded versions of this file
files-history-change-pending = A history change is already in progress
files-select-file-with-history = Select a file with version history
files-version-restored = Version restored
files-restoring-version = Restoring version…
files-keeping-current = Keeping the current version…
files-applying-other = Applying the other version…
files-merging-versions = Merging versions…
files-merge-review-menu = Review Merge
files-merge-review-title = Review merge — { $name }
files-merge-review-summary = Compare both changes before merging
files-merge-review-checking = Checking the exact immutable revisions…
files-merge-review-checking-detail = Zarn is comparing both changes with their shared base. Nothing is changed while this runs.
files-merge-review-safe = Both changes can be merged safely
files-merge-review-needs-review = These changes need a manual review
files-merge-review-unavailable = No merge check is available for this conflict
files-merge-review-no-apply = Nothing is merged automatically.
files-merge-review-incoming = Incoming change from { $device }
files-merge-review-diff = Changes: { $summary }
files-merge-review-guard = Zarn rechecks the exact base and both revisions immediately before saving. If the edits overlap or changed meanwhile, nothing is merged.
files-merge-review-undo = The merge is saved as a new version; earlier versions stay in the history.
files-merge-apply-safe = Apply safe merge
files-merge-apply-safe-detail = Saves both changes together as a new version
files-conflict-workflow-required = Resolve this conflict from the item menu
files-conflict-resolved-signed = Conflict resolved and signed
files-history-change-saved = History change saved
files-history-action-created = Created
files-history-action-edited = Edited
files-history-action-renamed = Renamed
files-history-action-moved = Moved
files-history-action-deleted = Deleted
files-history-action-conflict-resolved = Resolved conflict
files-history-action-restored = Restored
files-history-action-changed = Changed
files-history-current-version = Current version
files-history-timeline-detail = { $action } by { $person } · { $time }
files-history-preview-title = Preview — { $name }
files-history-compare-title = Compared with the current version
files-history-selected-action = Action: { $action }
files-history-selected-by = By: { $person }
files-history-selected-at = Time: { $time }
files-history-version-id = Version: { $version }
files-history-content-identity = Content: { $hash }
files-history-metadata-identity = Metadata: { $hash }
files-history-no-content = No recorded content
files-history-compare-content = Content: { $result }
files-history-compare-metadata = Metadata: { $result }
files-history-same = same
files-history-different = different
files-history-show-activity = Show in Activity
files-history-compare = Compare
files-history-hide-compare = Hide Comparison
files-history-restore-selected = Restore This Version
files-history-current-version-label = Current
files-history-timeline-a11y = Version timeline
files-history-timeline-a11y-item = { $action }, { $time }, by { $person }

## Accessible collaborative state

files-a11y-transfer-failed = Transfer failed
files-a11y-transfer-queued = Transfer queued
files-a11y-downloading = Downloading
files-a11y-uploading = Uploading
files-a11y-verifying = Verifying
files-a11y-online-only = Online only
files-a11y-partly-offline = Partly available offline
files-a11y-available-offline = Available offline
files-a11y-kept-offline-parent = Kept offline by a parent folder
files-a11y-kept-offline = Kept offline
files-a11y-replica-unknown = Replication unknown
files-a11y-durably-replicated = Durably replicated
files-a11y-not-durably-replicated = Not durably replicated
files-a11y-shared-recipients =
    Shared with { $count ->
        [one] { $count } recipient
       *[other] { $count } recipients
    }
files-a11y-version-conflict = Version conflict

## Service and received-share errors and status

files-history-encode-failed = Could not encode the history request
files-history-request-too-large = History request exceeds its wire bound
files-history-restore-failed = Could not restore the version: { $error }
files-conflict-strategy-unsupported = This way of resolving the conflict is not supported
files-conflict-encode-failed = Could not encode the conflict request
files-conflict-request-too-large = Conflict request exceeds its wire bound
files-conflict-resolve-failed = Could not resolve the conflict: { $error }
files-share-wrong-response = The sharing service gave an unexpected answer
files-share-runtime-failed = Could not start the sharing request: { $error }
files-share-unavailable-error = The sharing service is not available: { $error }
files-share-encode-failed = Could not encode the sharing request: { $error }
files-share-request-too-large = Sharing request exceeds its wire bound
files-share-request-failed = Could not send the sharing request: { $error }
files-share-flush-failed = Could not finish sending the sharing request: { $error }
files-share-no-response = The sharing service did not answer: { $error }
files-share-response-too-large = The sharing service's answer has an invalid size
files-share-response-truncated = The sharing service's answer was cut off: { $error }
files-share-response-invalid = The sharing service's answer is not valid: { $error }
files-share-refused = The sharing service refused the request: { $code }
files-received-refused = The shared file was refused: { $code }
files-received-retry-refused = Trying again was refused: { $code }
files-received-wrong-response = The file service gave an unexpected answer
files-received-runtime-failed = Could not open the shared file: { $error }
files-received-encode-failed = Could not encode the request for the shared file
files-received-request-too-large = The request for the shared file exceeds its wire bound
files-received-unavailable = The file service is not available
files-received-no-response = The file service did not answer
files-received-response-too-large = The file service's answer has an invalid size
files-received-response-truncated = The file service's answer was cut off
files-received-response-invalid = The file service's answer is not valid
files-received-not-available = Shared files cannot be received on this system
files-received-fd-clone-failed = Could not take over the connection to the file service
files-received-fd-invalid = The connection to the file service cannot be used
files-received-file = Received shared file
files-received-mount-starting = Shared file admitted; mount is starting
files-received-admitted = Shared file admitted
files-received-link-read-failed = Could not read the shared-file link
files-received-link-too-large = Shared-file link exceeds its bound
files-received-link-invalid-text = Shared-file link is not valid text
files-received-link-empty = Shared-file link is empty

## Application chrome and navigation

files-app-title = Files
files-back = Back
files-forward = Forward
files-up = Parent Folder
files-view-list = List
files-view-grid = Grid
files-sort-by = Sort
files-view-options = View Options
files-path-placeholder = Type a path, e.g. ~/Documents
files-place-home = Home
files-place-favourites = Favourites
files-place-favorites = Favorites
files-place-system = System
files-place-root = File System
files-place-trash = Trash
files-place-workspace = Workspace
files-place-documents = Documents
files-place-downloads = Downloads
files-place-pictures = Pictures
files-place-music = Music
files-place-videos = Videos

## List, empty and error states, accessibility

files-column-name = Name
files-column-size = Size
files-column-modified = Modified
files-try-again = Try Again
files-loading = Loading…
files-loading-folder = Loading { $path }…
files-loading-title = Loading folder
files-loading-detail = Reading { $path }
files-directory-read-failed = Could not open this folder: { $error }
files-load-error-title = Could not load folder
files-load-error-detail = { $path }: { $error }
files-a11y-load-error = Could not load folder: { $error }. Try Again is available
files-a11y-panel-details = { $title }. { $summary }. { $details }. Press Escape to close
files-a11y-dialog-close = { $summary }. Press Escape to close
files-a11y-activity = Files activity
files-a11y-current-folder = Current folder: { $path }
files-a11y-places = Places
files-a11y-favourite = Favourite
files-a11y-system-location = System location
files-a11y-place-description = { $section }, { $path }
files-a11y-breadcrumbs = Location
files-a11y-current-breadcrumb = Current folder, { $path }
files-a11y-open-folder = Open folder { $path }
files-empty-trash = Trash is empty
files-empty-folder = This folder is empty
files-item-count = { $count } { $count ->
    [one] item
   *[other] items
}
files-selected-count = { $base }  ·  { $count } selected
files-a11y-list = Files
files-a11y-folder = Folder
files-a11y-file = File, { $size }
files-new-name-placeholder = New name

## Properties

files-property-type = Type: { $type }
files-property-location = Location: { $location }
files-property-size = Size: { $size }
files-property-modified = Modified: { $time }
files-property-dimensions = Dimensions: { $width } × { $height } px
files-property-duration = Duration: { $duration }
files-property-pages = Pages: { $count }
files-property-codec = Codec: { $codec }
files-property-container = Container: { $container }
files-property-unknown = Unknown
files-properties-title = Properties — { $name }
files-properties-summary = Filesystem metadata

## Ordinary operation results

files-new-folder-default-name = New Folder
files-created-folder = Folder created
files-new-folder-failed = Could not create the folder: { $error }
files-permanently-deleted =
    { $count ->
        [one] Deleted { $count } item permanently
       *[other] Deleted { $count } items permanently
    }
files-delete-failed = Could not delete: { $error }
files-moved-to-trash =
    { $count ->
        [one] Moved { $count } item to Trash
       *[other] Moved { $count } items to Trash
    }
files-restored =
    { $count ->
        [one] Restored { $count } item
       *[other] Restored { $count } items
    }
files-undo-move-trash = Undo Move to Trash
files-undo-trash-restored = Restored { $count ->
    [one] 1 item
   *[other] { $count } items
}
files-undo-trash-unavailable = Undo is no longer available because Trash changed
files-undo-trash-failed = Could not undo: { $error }
files-restore-failed = Could not restore: { $error }
files-restore-partial =
    { $count ->
        [one] Restored { $count } item
       *[other] Restored { $count } items
    }; { $failed ->
        [one] { $failed } item
       *[other] { $failed } items
    } not restored: { $error }
files-trash-already-empty = Trash is already empty
files-emptied-trash =
    { $count ->
        [one] Removed { $count } item from Trash
       *[other] Removed { $count } items from Trash
    }
files-empty-trash-failed = Could not empty Trash: { $error }
files-copied =
    { $count ->
        [one] Copied { $count } item
       *[other] Copied { $count } items
    }
files-cut =
    { $count ->
        [one] Cut { $count } item
       *[other] Cut { $count } items
    }
files-created-file = File created
files-new-file-failed = Could not create the file: { $error }
files-added-favourite = Added to Favourites
files-removed-favourite = Removed from Favourites
files-moved-with-failures = Moved { $moved } to “{ $destination }” ({ $failed } failed)
files-moved-to-folder =
    { $count ->
        [one] Moved { $count } item to “{ $destination }”
       *[other] Moved { $count } items to “{ $destination }”
    }
files-nothing-to-move = Nothing to move
files-pasted =
    { $count ->
        [one] Pasted { $count } item
       *[other] Pasted { $count } items
    }
files-pasted-with-failures =
    { $count ->
        [one] Pasted { $count } item ({ $failed } failed)
       *[other] Pasted { $count } items ({ $failed } failed)
    }
files-operation-running = Another file operation is still running
files-renamed = Renamed
files-rename-failed = Could not rename: { $error }
files-transfer-leftover =
    { $count ->
        [one] An interrupted transfer left an item in a hidden folder: “{ $path }”
       *[other] Interrupted transfers left { $count } items in hidden folders, for example “{ $path }”
    }

## Context, view and sort menus

files-menu-open = Open
files-action-reveal = Reveal in Files
files-menu-restore = Restore
files-menu-delete-permanently = Delete Permanently
files-menu-empty-trash = Empty Trash
files-menu-rename = Rename
files-action-rename-prompt = New name
files-menu-cut = Cut
files-menu-copy = Copy
files-menu-copy-location = Copy Location
files-menu-properties = Properties…
files-menu-paste = Paste
files-menu-new-folder = New Folder
files-menu-new-file = New File  ›
files-menu-move-trash = Move to Trash
files-menu-add-favourite = Add to Favourites
files-menu-remove-favourite = Remove from Favourites
files-menu-hide-hidden = Hide Hidden Files
files-menu-show-hidden = Show Hidden Files
files-menu-sort-name = Sort by Name
files-menu-sort-size = Sort by Size
files-menu-sort-type = Sort by Type
files-menu-sort-date = Sort by Date Modified
files-menu-open-terminal = Open in Terminal
files-sort-name = Name
files-sort-size = Size
files-sort-type = Type
files-sort-date = Date Modified
files-sort-ascending = Ascending
files-sort-descending = Descending
files-new-from-template = New { $name }
files-drag-items = { $count } items

## Archives

files-archive-extract = Extract
files-archive-extract-here = Extract Here
files-archive-compress = Compress to ZIP
files-archive-select-compress = Select files or folders to compress
files-archive-read-only = Archives are read-only until extracted
files-trash-read-only = Items in the Trash can only be restored or deleted
files-archive-open-after-extract = Extract this archive to open or edit files inside it
files-archive-select = Select a ZIP, TAR, or TAR.GZ archive to extract
files-archive-extracted =
    { $count ->
        [one] Extracted 1 file
       *[other] Extracted { $count } files
    }
files-archive-extracted-partial =
    { $count ->
        [one] Extracted { $count } file; some items failed: { $failures }
       *[other] Extracted { $count } files; some items failed: { $failures }
    }
files-archive-extract-failed = Could not extract: { $error }
files-archive-created = Created “{ $name }”
files-archive-create-failed = Could not create the archive: { $error }

## File-operation validation

files-folder-name-empty = Enter a folder name
files-folder-name-slash = Folder names cannot contain “/”
files-name-empty = Enter a name
files-name-slash = Names cannot contain “/”
files-no-parent = This item has no parent folder
files-name-exists = “{ $name }” already exists
files-destination-inspect-failed = Cannot check “{ $path }”: { $error }
files-destination-names-exhausted = Too many files named “{ $name }” in “{ $path }”. Choose another name or folder.
files-source-no-name = This item has no name
files-menu-send-nearby = Send to Nearby Device…
files-action-send-nearby-device = Send to { $device }
files-nearby-send-to-device = Send to { $device }
files-nearby-select-one = Select one item to send
files-nearby-loading-devices = Looking for nearby devices…
files-nearby-no-devices = No nearby devices are available
files-nearby-choose-device = Choose a device
files-nearby-queueing = Preparing to send…
files-nearby-accepted = Transfer accepted
files-nearby-declined = Transfer declined
files-nearby-cancelled = Transfer cancelled
files-nearby-retrying = Retrying the transfer…
files-nearby-accept = Accept
files-nearby-retry = Retry
files-nearby-consent-detail = Nothing is saved until you choose where to save it.
files-nearby-retry-detail = The transfer can be tried again.
files-nearby-offer-title = { $device } wants to send you a file
files-nearby-offer-summary = File: { $name }
files-nearby-offer-size = Size: { $bytes } bytes
files-nearby-failed-title = Transfer failed
files-nearby-failed-device = From { $device }
files-nearby-choose-destination = Choose where to save
files-nearby-no-destinations = No folder has been approved for received files
files-nearby-destination-count =
    { $count ->
        [one] { $count } approved place to save
       *[other] { $count } approved places to save
    }
files-nearby-save-to-destination = Save to { $destination }
files-nearby-save-and-remember = Always Save to { $destination }
files-share-not-available = Sharing is not available
files-name-invalid = This name is not allowed

## Storage requests and transfer progress

files-availability-summary = How this item is stored on this device
files-a11y-transfer-percent = { $percent }% transferred
files-now-available-offline =
    { $count ->
        [one] { $name } is now available offline
       *[other] { $count } items are now available offline
    }
files-now-automatic-storage =
    { $count ->
        [one] { $name } now uses automatic storage
       *[other] { $count } items now use automatic storage
    }
files-local-space-freed =
    { $count ->
        [one] { $name } no longer takes space on this device
       *[other] { $count } items no longer take space on this device
    }
files-local-copy-removed =
    { $count ->
        [one] The local copy of { $name } was removed
       *[other] The local copies of { $count } items were removed
    }
files-download-finished =
    { $count ->
        [one] { $name } has finished downloading
       *[other] { $count } items have finished downloading
    }
files-storage-request-failed =
    { $count ->
        [one] { $name }: { $error }
       *[other] { $count } items could not be stored as asked. { $name }: { $error }
    }

## Window title and empty folders
files-window-title = { $folder } — Files
files-empty-folder-hidden =
    { $count ->
        [one] { $count } hidden item — Ctrl+H shows it
       *[other] { $count } hidden items — Ctrl+H shows them
    }

## Search field
files-search-placeholder = Search files
files-search-this-folder = In this folder
files-search-matches =
    { $count ->
        [one] { $count } match
       *[other] { $count } matches
    }
files-search-searching = Searching…
files-search-no-matches = No matches
files-search-hint = Type to find items here and in collaborative files
files-a11y-search = Search

## History mode
files-history-back = Back
files-history-undo = Undo Restore
files-history-redo = Redo Restore
files-history-mode-no-target = Select a file with a version history to see its versions
files-history-mode-no-versions = No versions are recorded for this file
files-history-mode-read-failed = The history could not be read ({ $error })
files-history-mode-count =
    { $count ->
        [one] { $count } version
       *[other] { $count } versions
    }
files-history-mode-not-text = Only text versions can be compared
files-history-mode-no-differences = This version has the same text as the current one
files-history-mode-current-unavailable = The current content could not be read ({ $error })
files-history-mode-select = Select a version to preview it
files-history-outcome-restored = Restored the version of { $time } as a new version
files-history-outcome-undone = Undid the restore; the earlier content is back as a new version
files-history-outcome-redone = Redid the restore as a new version
files-history-outcome-unchanged = This restore was already applied; nothing changed
files-history-outcome-recovery-pending = This restore is being recovered after an interruption; check again shortly
files-history-outcome-review-required = The history changed; review again
files-history-outcome-not-visible = This file or version is not visible to you
files-history-outcome-read-only = This file cannot be changed
files-history-outcome-pending-writes = Local changes are still being saved; try again shortly
files-history-outcome-unsupported-owner = Restore is not possible here: { $mapping }
files-history-outcome-unavailable = The history service cannot answer right now
files-history-outcome-invalid-request = The restore request was not valid
