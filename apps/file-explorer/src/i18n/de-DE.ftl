# Files — de-DE message catalog (German translation of en-US.ftl).
#
# Variables and selector branches must match en-US.ftl structurally: every
# message has the same id, uses the same variables and, where en-US selects on
# a number, offers the same [one] and *[other] branches. Only the wording
# differs. Values of variables are data and are inserted as they stand.

files-time-unknown = unbekannte Zeit

## Tastenkürzel

files-shortcuts-title = Tastenkürzel
files-shortcuts-summary = Mit Dateien arbeiten, ohne zur Maus zu greifen
files-shortcuts-primary = Primär ist die Strg-Taste oder die Befehlstaste (Super)
files-shortcuts-navigate = Bewegen: Pfeiltasten, Pos1, Ende · Auswahl erweitern: Umschalt · übergeordneter Ordner: Rücktaste
files-shortcuts-grid = In der Rasteransicht bewegen die Pfeiltasten über Zeilen und Spalten
files-shortcuts-open = Öffnen: Eingabe · umbenennen: F2 · alles auswählen: Primär + A
files-shortcuts-location = Adresse bearbeiten: Primär + L · neu laden: F5
files-shortcuts-new-folder = Neuer Ordner: Primär + Umschalt + N
files-shortcuts-edit = Kopieren: Primär + C · ausschneiden: Primär + X · einfügen: Primär + V · Verschieben in den Papierkorb rückgängig machen: Primär + Z
files-shortcuts-hidden = Versteckte Dateien ein- oder ausblenden: Primär + H
files-shortcuts-size = Elementgröße ändern: Primär + + / − · Größe zurücksetzen: Primär + 0
files-shortcuts-context = Elementmenü: Menütaste · in den Papierkorb verschieben: Entf · Auswahl aufheben: Esc
files-shortcuts-close = Diese Übersicht anzeigen: ? oder F1 · Dialoge und Menüs schließen: Esc

## Verfügbarkeit: Aktionen und Status

files-keep-offline = Offline behalten
files-use-automatic-storage = Automatische Speicherung verwenden
files-pinned-by-parent = Durch übergeordneten Ordner offline behalten
files-retry-download = Herunterladen wiederholen
files-free-local-space = Lokalen Speicher freigeben
files-no-pin-needed = Kein ausgewähltes Element muss offline behalten werden
files-no-direct-pin = Hier lässt sich keine direkte Offline-Markierung ändern
files-keeping-offline =
    { $count ->
        [one] { $count } Element wird offline behalten
       *[other] { $count } Elemente werden offline behalten
    }
files-using-automatic =
    { $count ->
        [one] { $count } Element wird automatisch gespeichert
       *[other] { $count } Elemente werden automatisch gespeichert
    }
files-offline-policy-failed = Offline-Speicherung konnte nicht geändert werden: { $errors }
files-no-retryable-transfer = Kein ausgewähltes Element hat eine Übertragung, die wiederholt werden kann
files-retrying-transfers =
    { $count ->
        [one] { $count } Übertragung wird wiederholt
       *[other] { $count } Übertragungen werden wiederholt
    }
files-retry-failed = Übertragung konnte nicht wiederholt werden: { $errors }
files-no-local-space-releasable = Bei keinem ausgewählten Element lässt sich lokaler Speicher freigeben
files-freeing-local-space =
    { $count ->
        [one] Lokaler Speicher von { $count } Element wird freigegeben
       *[other] Lokaler Speicher von { $count } Elementen wird freigegeben
    }
files-free-local-space-failed = Lokaler Speicher konnte nicht freigegeben werden: { $errors }
files-eviction-needs-confirmation = Die Sicherheit ließ sich nicht prüfen; eine Bestätigung ist nötig
files-destructive-eviction-title = Ungeprüfte lokale Kopie entfernen?
files-destructive-eviction-summary =
    { $count ->
        [one] { $count } Element wird gerade verwendet oder hat anderswo keine geprüfte Kopie.
       *[other] { $count } Elemente werden gerade verwendet oder haben anderswo keine geprüfte Kopie.
    }
files-destructive-eviction-no-replica = Es ließ sich keine dauerhafte Kopie auf einem anderen Gerät bestätigen.
files-destructive-eviction-loss = Änderungen, die nur auf diesem Gerät vorliegen, können verloren gehen.
files-destructive-eviction-protected = Offline behaltene Elemente sind nicht betroffen.
files-destructive-eviction-confirm = Lokale Kopie trotzdem entfernen
files-destructive-eviction-started =
    { $count ->
        [one] Die lokale Kopie von { $count } Element wird entfernt
       *[other] Die lokalen Kopien von { $count } Elementen werden entfernt
    }
files-permanent-delete-title = Endgültig löschen?
files-permanent-delete-summary =
    { $count ->
        [one] { $count } Element wird endgültig gelöscht.
       *[other] { $count } Elemente werden endgültig gelöscht.
    }
files-permanent-delete-loss = Das kann nicht rückgängig gemacht werden.
files-permanent-delete-confirm = Endgültig löschen
files-empty-trash-title = Papierkorb leeren?
files-empty-trash-summary = { $count ->
    [one] 1 Element wird aus dem Papierkorb entfernt.
   *[other] Alle { $count } Elemente werden aus dem Papierkorb entfernt.
}
files-empty-trash-confirm = Papierkorb leeren

## Eigenschaften und Verfügbarkeit

files-property-collaborative-record = Gemeinsamer Datensatz: { $record }
files-property-content = Inhalt: { $hash }…
files-residency-metadata-only = nur Metadaten
files-residency-partly-local = teilweise lokal ({ $bytes } Bytes)
files-residency-local = lokal ({ $bytes } Bytes)
files-property-on-device = Auf diesem Gerät: { $state }
files-property-sharing =
    Freigabe: { $count } aktive { $count ->
        [one] Berechtigung
       *[other] Berechtigungen
    }
files-property-history =
    Verlauf: { $versions } { $versions ->
        [one] Version
       *[other] Versionen
    }, { $conflicts } { $conflicts ->
        [one] offener Konflikt
       *[other] offene Konflikte
    }
files-properties-collab-summary = Dateisystem- und geprüfte gemeinsame Metadaten
files-availability-title = Verfügbarkeit – { $name }
files-availability-title-short = Verfügbarkeit …
files-not-stored = Nicht auf diesem Gerät gespeichert
files-partly-stored = Teilweise auf diesem Gerät gespeichert ({ $bytes } Bytes)
files-stored = Auf diesem Gerät gespeichert ({ $bytes } Bytes)
files-kept-offline-parent = Durch einen übergeordneten Ordner offline behalten
files-kept-offline = Offline behalten
files-automatic-storage = Automatische Speicherung
files-replica-unverified = Kopien noch nicht geprüft
files-replica-counts = Kopien: { $reachable } erreichbar, { $durable } dauerhaft
files-transfer-state = Übertragung: { $state }
files-transfer-idle = inaktiv
files-transfer-queued = wartet
files-transfer-downloading = wird heruntergeladen
files-transfer-uploading = wird hochgeladen
files-transfer-verifying = wird geprüft

## Freigaben

files-search-collaborative-records = Gemeinsame Dateien
files-search-record-provenance = { $path } · Datensatz { $record }
files-copy-one-time-link = Einmal-Link kopieren
files-share-composer-named = Mit { $person } teilen · { $permission } · { $expiry }
files-share-composer-link = Link teilen · { $permission } · { $expiry } · { $uses }
files-share-choice-view = darf ansehen
files-share-choice-edit = darf bearbeiten
files-share-choice-day = für einen Tag
files-share-choice-week = für eine Woche
files-share-choice-month = für einen Monat
files-share-choice-never = unbefristet
files-share-choice-one-use = einmal nutzbar
files-share-choice-bounded-uses =
    { $count ->
        [one] { $count } Nutzung
       *[other] { $count } Nutzungen
    }
files-share-creating = Freigabe wird erstellt …
files-share-invalid-options = Diese Freigabeoptionen sind ungültig
files-share-link-needs-expiry = Freigabelinks brauchen ein Ablaufdatum
files-share-invalid-uses = Freigabelinks brauchen eine Nutzungsgrenze von 1 bis 1.000
files-share-recipient-unreachable = Diese Person hat kein Gerät, das die Freigabe empfangen kann
files-sharing-access = Freigabe und Zugriff …
files-share-with = Mit { $person } teilen
files-revoke-subject = Zugriff für { $subject } entziehen
files-shared-link = geteilter Link
files-share-link-pending = Ein Freigabelink wird bereits erstellt
files-share-change-pending = Eine Freigabeänderung läuft bereits
files-select-collaborative-file = Wählen Sie zuerst eine gemeinsame Datei aus
files-select-shared-file = Wählen Sie zuerst eine geteilte Datei aus
files-sharing-unavailable = Für dieses Element ist keine Freigabe möglich
files-creating-one-use-link = Einmal-Link wird erstellt …
files-share-with-progress = Wird mit { $person } geteilt …
files-revoking-access = Zugriff wird entzogen …
files-not-shared = Nicht geteilt
files-anyone-link = Alle mit dem Link
files-can-view = darf ansehen
files-can-edit = darf bearbeiten
files-grant-active = aktiv
files-grant-expired = abgelaufen
files-grant-revoked = entzogen
files-grant-exhausted = aufgebraucht
files-no-expiry = unbefristet
files-expires = läuft ab am { $time }
files-share-grant-line = { $subject } · { $permission } · { $status } · { $expiry }
files-sharing-title = Freigabe – { $name }
files-certified-devices = { $person } ({ $devices })
files-certified-device-detail = { $device } · { $fingerprint } · { $capabilities } · ausgestellt am { $issued } · { $expiry }
files-device-cap-own = besitzt Arbeitsbereiche
files-device-cap-admit = nimmt Geräte auf
files-device-cap-host = dient als Host
files-device-cap-read-all = liest alle Arbeitsbereiche
files-device-cap-member = Mitglied
files-sharing-summary =
    { $count ->
        [one] { $count } aktive Berechtigung
       *[other] { $count } aktive Berechtigungen
    }
files-link-copied = Einmal-Link kopiert
files-share-created = Freigabe erstellt
files-share-created-pending = Mit { $person } geteilt; die Zustellung steht noch aus
files-share-created-delivered = Mit { $person } geteilt
files-access-revoked = Zugriff entzogen
files-share-inactive = Diese Freigabe ist nicht mehr aktiv

## Verlauf und Konfliktlösung

files-version-history = Versionsverlauf …
files-restore-previous = Vorherige Version wiederherstellen
files-resolve-keep-current = Aktuelle behalten · { $conflict }
files-resolve-use-other = Andere verwenden · { $conflict } · { $device }
files-history-version-line = { $action } · { $time } · { $device }
files-history-older = Ältere Versionen
files-conflict-needs-review = Dieser Konflikt muss geprüft werden
files-conflict-resolved-strategy = Konflikt gelöst: { $strategy }
files-conflict-resolved = Konflikt gelöst
files-strategy-keep-current = Aktuelle behalten
files-strategy-use-other = Andere verwenden
files-strategy-keep-both = Beide behalten
files-strategy-merge = Zusammenführen
files-conflict-line = Konflikt { $conflict } · { $status }
files-conflict-resolve-hint = Wählen Sie im Elementmenü, welche Version bleiben soll
files-conflict-unsupported-hint = Dieser Konflikt lässt sich in Files nicht lösen
files-history-title = Verlauf – { $name }
files-history-summary = Gespeicherte Versionen dieser Datei
files-history-change-pending = Eine Verlaufsänderung läuft bereits
files-select-file-with-history = Wählen Sie eine Datei mit Versionsverlauf aus
files-version-restored = Version wiederhergestellt
files-restoring-version = Version wird wiederhergestellt …
files-keeping-current = Aktuelle Version wird behalten …
files-applying-other = Andere Version wird übernommen …
files-merging-versions = Versionen werden zusammengeführt …
files-merge-review-menu = Zusammenführung prüfen
files-merge-review-title = Zusammenführung prüfen – { $name }
files-merge-review-summary = Beide Änderungen vor dem Zusammenführen vergleichen
files-merge-review-checking = Die unveränderlichen Revisionen werden genau geprüft …
files-merge-review-checking-detail = Zarn vergleicht beide Änderungen mit ihrer gemeinsamen Grundlage. Währenddessen wird nichts verändert.
files-merge-review-safe = Beide Änderungen lassen sich sicher zusammenführen
files-merge-review-needs-review = Diese Änderungen müssen von Hand geprüft werden
files-merge-review-unavailable = Für diesen Konflikt ist keine Zusammenführungsprüfung verfügbar
files-merge-review-no-apply = Es wird nichts automatisch zusammengeführt.
files-merge-review-incoming = Eingehende Änderung von { $device }
files-merge-review-diff = Änderungen: { $summary }
files-merge-review-guard = Zarn prüft die genaue Grundlage und beide Revisionen unmittelbar vor dem Speichern erneut. Überschneiden sich die Änderungen oder haben sie sich inzwischen geändert, wird nichts zusammengeführt.
files-merge-review-undo = Das Ergebnis wird als neue Version gespeichert; frühere Versionen bleiben im Verlauf.
files-merge-apply-safe = Sicher zusammenführen
files-merge-apply-safe-detail = Speichert beide Änderungen gemeinsam als neue Version
files-conflict-workflow-required = Lösen Sie diesen Konflikt über das Elementmenü
files-conflict-resolved-signed = Konflikt gelöst und signiert
files-history-change-saved = Verlaufsänderung gespeichert
files-history-action-created = Erstellt
files-history-action-edited = Bearbeitet
files-history-action-renamed = Umbenannt
files-history-action-moved = Verschoben
files-history-action-deleted = Gelöscht
files-history-action-conflict-resolved = Konflikt gelöst
files-history-action-restored = Wiederhergestellt
files-history-action-changed = Geändert
files-history-current-version = Aktuelle Version
files-history-timeline-detail = { $action } von { $person } · { $time }
files-history-preview-title = Vorschau – { $name }
files-history-compare-title = Verglichen mit der aktuellen Version
files-history-selected-action = Aktion: { $action }
files-history-selected-by = Von: { $person }
files-history-selected-at = Zeit: { $time }
files-history-version-id = Version: { $version }
files-history-content-identity = Inhalt: { $hash }
files-history-metadata-identity = Metadaten: { $hash }
files-history-no-content = Kein gespeicherter Inhalt
files-history-compare-content = Inhalt: { $result }
files-history-compare-metadata = Metadaten: { $result }
files-history-same = gleich
files-history-different = verschieden
files-history-show-activity = In Aktivitäten anzeigen
files-history-compare = Vergleichen
files-history-hide-compare = Vergleich ausblenden
files-history-restore-selected = Diese Version wiederherstellen
files-history-current-version-label = Aktuell
files-history-timeline-a11y = Versionszeitleiste
files-history-timeline-a11y-item = { $action }, { $time }, von { $person }

## Barrierefreie Angaben zum gemeinsamen Zustand

files-a11y-transfer-failed = Übertragung fehlgeschlagen
files-a11y-transfer-queued = Übertragung wartet
files-a11y-downloading = Wird heruntergeladen
files-a11y-uploading = Wird hochgeladen
files-a11y-verifying = Wird geprüft
files-a11y-online-only = Nur online
files-a11y-partly-offline = Teilweise offline verfügbar
files-a11y-available-offline = Offline verfügbar
files-a11y-kept-offline-parent = Durch einen übergeordneten Ordner offline behalten
files-a11y-kept-offline = Offline behalten
files-a11y-replica-unknown = Replikation unbekannt
files-a11y-durably-replicated = Dauerhaft repliziert
files-a11y-not-durably-replicated = Nicht dauerhaft repliziert
files-a11y-shared-recipients =
    Geteilt mit { $count ->
        [one] { $count } Person
       *[other] { $count } Personen
    }
files-a11y-version-conflict = Versionskonflikt

## Dienstfehler und empfangene Freigaben

files-history-encode-failed = Die Verlaufsanfrage konnte nicht kodiert werden
files-history-request-too-large = Die Verlaufsanfrage überschreitet die zulässige Größe
files-history-restore-failed = Die Version konnte nicht wiederhergestellt werden: { $error }
files-conflict-strategy-unsupported = Diese Art der Konfliktlösung wird nicht unterstützt
files-conflict-encode-failed = Die Konfliktanfrage konnte nicht kodiert werden
files-conflict-request-too-large = Die Konfliktanfrage überschreitet die zulässige Größe
files-conflict-resolve-failed = Der Konflikt konnte nicht gelöst werden: { $error }
files-share-wrong-response = Der Freigabedienst hat unerwartet geantwortet
files-share-runtime-failed = Die Freigabeanfrage konnte nicht gestartet werden: { $error }
files-share-unavailable-error = Der Freigabedienst ist nicht erreichbar: { $error }
files-share-encode-failed = Die Freigabeanfrage konnte nicht kodiert werden: { $error }
files-share-request-too-large = Die Freigabeanfrage überschreitet die zulässige Größe
files-share-request-failed = Die Freigabeanfrage konnte nicht gesendet werden: { $error }
files-share-flush-failed = Die Freigabeanfrage konnte nicht vollständig gesendet werden: { $error }
files-share-no-response = Der Freigabedienst hat nicht geantwortet: { $error }
files-share-response-too-large = Die Antwort des Freigabedienstes hat eine ungültige Größe
files-share-response-truncated = Die Antwort des Freigabedienstes ist unvollständig: { $error }
files-share-response-invalid = Die Antwort des Freigabedienstes ist ungültig: { $error }
files-share-refused = Der Freigabedienst hat die Anfrage abgelehnt: { $code }
files-received-refused = Die geteilte Datei wurde abgelehnt: { $code }
files-received-retry-refused = Der erneute Versuch wurde abgelehnt: { $code }
files-received-wrong-response = Der Dateidienst hat unerwartet geantwortet
files-received-runtime-failed = Die geteilte Datei konnte nicht geöffnet werden: { $error }
files-received-encode-failed = Die Anfrage für die geteilte Datei konnte nicht kodiert werden
files-received-request-too-large = Die Anfrage für die geteilte Datei überschreitet die zulässige Größe
files-received-unavailable = Der Dateidienst ist nicht erreichbar
files-received-no-response = Der Dateidienst hat nicht geantwortet
files-received-response-too-large = Die Antwort des Dateidienstes hat eine ungültige Größe
files-received-response-truncated = Die Antwort des Dateidienstes ist unvollständig
files-received-response-invalid = Die Antwort des Dateidienstes ist ungültig
files-received-not-available = Auf diesem System können keine geteilten Dateien empfangen werden
files-received-fd-clone-failed = Die Verbindung zum Dateidienst konnte nicht übernommen werden
files-received-fd-invalid = Die Verbindung zum Dateidienst ist nicht nutzbar
files-received-file = Geteilte Datei empfangen
files-received-mount-starting = Geteilte Datei angenommen; das Einhängen beginnt
files-received-admitted = Geteilte Datei angenommen
files-received-link-read-failed = Der Link zur geteilten Datei konnte nicht gelesen werden
files-received-link-too-large = Der Link zur geteilten Datei ist länger als erlaubt
files-received-link-invalid-text = Der Link zur geteilten Datei ist kein gültiger Text
files-received-link-empty = Der Link zur geteilten Datei ist leer

## Programmfenster und Navigation

files-app-title = Dateien
files-back = Zurück
files-forward = Vorwärts
files-up = Übergeordneter Ordner
files-view-list = Liste
files-view-grid = Raster
files-sort-by = Sortieren
files-view-options = Ansichtsoptionen
files-path-placeholder = Pfad eingeben, z. B. ~/Dokumente
files-place-home = Persönlicher Ordner
files-place-favourites = Favoriten
files-place-favorites = Favoriten
files-place-system = System
files-place-root = Dateisystem
files-place-trash = Papierkorb
files-place-workspace = Arbeitsbereich
files-place-documents = Dokumente
files-place-downloads = Downloads
files-place-pictures = Bilder
files-place-music = Musik
files-place-videos = Videos

## Liste, Leer- und Fehlerzustände, Barrierefreiheit

files-column-name = Name
files-column-size = Größe
files-column-modified = Geändert
files-try-again = Erneut versuchen
files-loading = Wird geladen …
files-loading-folder = { $path } wird geladen …
files-loading-title = Ordner wird geladen
files-loading-detail = { $path } wird gelesen
files-directory-read-failed = Dieser Ordner konnte nicht geöffnet werden: { $error }
files-load-error-title = Ordner konnte nicht geladen werden
files-load-error-detail = { $path }: { $error }
files-a11y-load-error = Ordner konnte nicht geladen werden: { $error }. „Erneut versuchen“ ist verfügbar
files-a11y-panel-details = { $title }. { $summary }. { $details }. Mit Esc schließen
files-a11y-dialog-close = { $summary }. Mit Esc schließen
files-a11y-activity = Aktivitäten in Dateien
files-a11y-current-folder = Aktueller Ordner: { $path }
files-a11y-places = Orte
files-a11y-favourite = Favorit
files-a11y-system-location = Systemort
files-a11y-place-description = { $section }, { $path }
files-a11y-breadcrumbs = Speicherort
files-a11y-current-breadcrumb = Aktueller Ordner, { $path }
files-a11y-open-folder = Ordner { $path } öffnen
files-empty-trash = Der Papierkorb ist leer
files-empty-folder = Dieser Ordner ist leer
files-item-count = { $count } { $count ->
    [one] Element
   *[other] Elemente
}
files-selected-count = { $base }  ·  { $count } ausgewählt
files-a11y-list = Dateien
files-a11y-folder = Ordner
files-a11y-file = Datei, { $size }
files-new-name-placeholder = Neuer Name

## Eigenschaften

files-property-type = Typ: { $type }
files-property-location = Ort: { $location }
files-property-size = Größe: { $size }
files-property-modified = Geändert: { $time }
files-property-dimensions = Abmessungen: { $width } × { $height } px
files-property-duration = Dauer: { $duration }
files-property-pages = Seiten: { $count }
files-property-codec = Codec: { $codec }
files-property-container = Container: { $container }
files-property-unknown = Unbekannt
files-properties-title = Eigenschaften – { $name }
files-properties-summary = Dateisystem-Metadaten

## Ergebnisse gewöhnlicher Vorgänge

files-new-folder-default-name = Neuer Ordner
files-created-folder = Ordner erstellt
files-new-folder-failed = Der Ordner konnte nicht erstellt werden: { $error }
files-permanently-deleted =
    { $count ->
        [one] { $count } Element endgültig gelöscht
       *[other] { $count } Elemente endgültig gelöscht
    }
files-delete-failed = Löschen fehlgeschlagen: { $error }
files-moved-to-trash =
    { $count ->
        [one] { $count } Element in den Papierkorb verschoben
       *[other] { $count } Elemente in den Papierkorb verschoben
    }
files-restored =
    { $count ->
        [one] { $count } Element wiederhergestellt
       *[other] { $count } Elemente wiederhergestellt
    }
files-undo-move-trash = Verschieben in den Papierkorb rückgängig machen
files-undo-trash-restored = { $count ->
    [one] 1 Element
   *[other] { $count } Elemente
} wiederhergestellt
files-undo-trash-unavailable = Rückgängig machen ist nicht mehr möglich, weil sich der Papierkorb geändert hat
files-undo-trash-failed = Rückgängig machen fehlgeschlagen: { $error }
files-restore-failed = Wiederherstellen fehlgeschlagen: { $error }
files-restore-partial =
    { $count ->
        [one] { $count } Element wiederhergestellt
       *[other] { $count } Elemente wiederhergestellt
    }; { $failed ->
        [one] { $failed } Element nicht wiederhergestellt
       *[other] { $failed } Elemente nicht wiederhergestellt
    }: { $error }
files-trash-already-empty = Der Papierkorb ist bereits leer
files-emptied-trash =
    { $count ->
        [one] { $count } Element aus dem Papierkorb entfernt
       *[other] { $count } Elemente aus dem Papierkorb entfernt
    }
files-empty-trash-failed = Der Papierkorb konnte nicht geleert werden: { $error }
files-copied =
    { $count ->
        [one] { $count } Element kopiert
       *[other] { $count } Elemente kopiert
    }
files-cut =
    { $count ->
        [one] { $count } Element ausgeschnitten
       *[other] { $count } Elemente ausgeschnitten
    }
files-created-file = Datei erstellt
files-new-file-failed = Die Datei konnte nicht erstellt werden: { $error }
files-added-favourite = Zu den Favoriten hinzugefügt
files-removed-favourite = Aus den Favoriten entfernt
files-moved-with-failures = { $moved } nach „{ $destination }“ verschoben ({ $failed } fehlgeschlagen)
files-moved-to-folder =
    { $count ->
        [one] { $count } Element nach „{ $destination }“ verschoben
       *[other] { $count } Elemente nach „{ $destination }“ verschoben
    }
files-nothing-to-move = Nichts zu verschieben
files-pasted =
    { $count ->
        [one] { $count } Element eingefügt
       *[other] { $count } Elemente eingefügt
    }
files-pasted-with-failures =
    { $count ->
        [one] { $count } Element eingefügt ({ $failed } fehlgeschlagen)
       *[other] { $count } Elemente eingefügt ({ $failed } fehlgeschlagen)
    }
files-operation-running = Ein anderer Dateivorgang läuft noch
files-renamed = Umbenannt
files-rename-failed = Umbenennen fehlgeschlagen: { $error }
files-transfer-leftover =
    { $count ->
        [one] Eine unterbrochene Übertragung hat ein Objekt in einem versteckten Ordner hinterlassen: „{ $path }“
       *[other] Unterbrochene Übertragungen haben { $count } Objekte in versteckten Ordnern hinterlassen, zum Beispiel „{ $path }“
    }

## Kontext-, Ansichts- und Sortiermenüs

files-menu-open = Öffnen
files-action-reveal = In Dateien anzeigen
files-menu-restore = Wiederherstellen
files-menu-delete-permanently = Endgültig löschen
files-menu-empty-trash = Papierkorb leeren
files-menu-rename = Umbenennen
files-action-rename-prompt = Neuer Name
files-menu-cut = Ausschneiden
files-menu-copy = Kopieren
files-menu-copy-location = Speicherort kopieren
files-menu-properties = Eigenschaften …
files-menu-paste = Einfügen
files-menu-new-folder = Neuer Ordner
files-menu-new-file = Neue Datei  ›
files-menu-move-trash = In den Papierkorb verschieben
files-menu-add-favourite = Zu den Favoriten hinzufügen
files-menu-remove-favourite = Aus den Favoriten entfernen
files-menu-hide-hidden = Versteckte Dateien ausblenden
files-menu-show-hidden = Versteckte Dateien anzeigen
files-menu-sort-name = Nach Name sortieren
files-menu-sort-size = Nach Größe sortieren
files-menu-sort-type = Nach Typ sortieren
files-menu-sort-date = Nach Änderungsdatum sortieren
files-menu-open-terminal = Im Terminal öffnen
files-sort-name = Name
files-sort-size = Größe
files-sort-type = Typ
files-sort-date = Änderungsdatum
files-sort-ascending = Aufsteigend
files-sort-descending = Absteigend
files-new-from-template = Neu: { $name }
files-drag-items = { $count } Elemente

## Archive

files-archive-extract = Entpacken
files-archive-extract-here = Hier entpacken
files-archive-compress = Als ZIP komprimieren
files-archive-select-compress = Wählen Sie Dateien oder Ordner zum Komprimieren aus
files-archive-read-only = Archive sind bis zum Entpacken schreibgeschützt
files-trash-read-only = Objekte im Papierkorb können nur wiederhergestellt oder gelöscht werden
files-archive-open-after-extract = Entpacken Sie dieses Archiv, um Dateien darin zu öffnen oder zu bearbeiten
files-archive-select = Wählen Sie ein ZIP-, TAR- oder TAR.GZ-Archiv zum Entpacken aus
files-archive-extracted =
    { $count ->
        [one] 1 Datei entpackt
       *[other] { $count } Dateien entpackt
    }
files-archive-extracted-partial =
    { $count ->
        [one] { $count } Datei entpackt; einige Elemente sind fehlgeschlagen: { $failures }
       *[other] { $count } Dateien entpackt; einige Elemente sind fehlgeschlagen: { $failures }
    }
files-archive-extract-failed = Entpacken fehlgeschlagen: { $error }
files-archive-created = „{ $name }“ erstellt
files-archive-create-failed = Das Archiv konnte nicht erstellt werden: { $error }

## Prüfung von Dateivorgängen

files-folder-name-empty = Geben Sie einen Ordnernamen ein
files-folder-name-slash = Ordnernamen dürfen kein „/“ enthalten
files-name-empty = Geben Sie einen Namen ein
files-name-slash = Namen dürfen kein „/“ enthalten
files-no-parent = Dieses Element hat keinen übergeordneten Ordner
files-name-exists = „{ $name }“ ist bereits vorhanden
files-destination-inspect-failed = „{ $path }“ kann nicht geprüft werden: { $error }
files-destination-names-exhausted = Zu viele Dateien mit dem Namen „{ $name }“ in „{ $path }“. Wählen Sie einen anderen Namen oder Ordner.
files-source-no-name = Dieses Element hat keinen Namen
files-menu-send-nearby = An Gerät in der Nähe senden …
files-action-send-nearby-device = An { $device } senden
files-nearby-send-to-device = An { $device } senden
files-nearby-select-one = Wählen Sie genau ein Element zum Senden aus
files-nearby-loading-devices = Geräte in der Nähe werden gesucht …
files-nearby-no-devices = Keine Geräte in der Nähe verfügbar
files-nearby-choose-device = Wählen Sie ein Gerät aus
files-nearby-queueing = Senden wird vorbereitet …
files-nearby-accepted = Übertragung angenommen
files-nearby-declined = Übertragung abgelehnt
files-nearby-cancelled = Übertragung abgebrochen
files-nearby-retrying = Übertragung wird wiederholt …
files-nearby-accept = Annehmen
files-nearby-retry = Wiederholen
files-nearby-consent-detail = Es wird nichts gespeichert, bevor Sie einen Speicherort wählen.
files-nearby-retry-detail = Die Übertragung kann erneut versucht werden.
files-nearby-offer-title = { $device } möchte Ihnen eine Datei senden
files-nearby-offer-summary = Datei: { $name }
files-nearby-offer-size = Größe: { $bytes } Bytes
files-nearby-failed-title = Übertragung fehlgeschlagen
files-nearby-failed-device = Von { $device }
files-nearby-choose-destination = Speicherort wählen
files-nearby-no-destinations = Für empfangene Dateien ist noch kein Ordner freigegeben
files-nearby-destination-count =
    { $count ->
        [one] { $count } freigegebener Speicherort
       *[other] { $count } freigegebene Speicherorte
    }
files-nearby-save-to-destination = In { $destination } speichern
files-nearby-save-and-remember = Immer in { $destination } speichern
files-share-not-available = Freigabe ist nicht verfügbar
files-name-invalid = Dieser Name ist nicht zulässig

## Speicheranfragen und Übertragungsfortschritt

files-availability-summary = Wie dieses Objekt auf diesem Gerät gespeichert ist
files-a11y-transfer-percent = { $percent } % übertragen
files-now-available-offline =
    { $count ->
        [one] { $name } ist jetzt offline verfügbar
       *[other] { $count } Objekte sind jetzt offline verfügbar
    }
files-now-automatic-storage =
    { $count ->
        [one] { $name } wird jetzt automatisch gespeichert
       *[other] { $count } Objekte werden jetzt automatisch gespeichert
    }
files-local-space-freed =
    { $count ->
        [one] { $name } belegt keinen Platz mehr auf diesem Gerät
       *[other] { $count } Objekte belegen keinen Platz mehr auf diesem Gerät
    }
files-local-copy-removed =
    { $count ->
        [one] Die lokale Kopie von { $name } wurde entfernt
       *[other] Die lokalen Kopien von { $count } Objekten wurden entfernt
    }
files-download-finished =
    { $count ->
        [one] { $name } ist fertig heruntergeladen
       *[other] { $count } Objekte sind fertig heruntergeladen
    }
files-storage-request-failed =
    { $count ->
        [one] { $name }: { $error }
       *[other] { $count } Objekte konnten nicht wie gewünscht gespeichert werden. { $name }: { $error }
    }

## Fenstertitel und leere Ordner
files-window-title = { $folder } — Dateien
files-empty-folder-hidden =
    { $count ->
        [one] { $count } verstecktes Element – Strg+H zeigt es
       *[other] { $count } versteckte Elemente – Strg+H zeigt sie
    }

## Suchfeld
files-search-placeholder = Dateien suchen
files-search-this-folder = In diesem Ordner
files-search-matches =
    { $count ->
        [one] { $count } Treffer
       *[other] { $count } Treffer
    }
files-search-searching = Suche läuft …
files-search-no-matches = Keine Treffer
files-search-hint = Tippen, um Objekte hier und in gemeinsamen Dateien zu finden
files-a11y-search = Suche

## Verlaufsmodus
files-history-back = Zurück
files-history-undo = Wiederherstellung rückgängig
files-history-redo = Wiederherstellung wiederholen
files-history-mode-no-target = Wählen Sie eine Datei mit Versionsverlauf, um ihre Versionen zu sehen
files-history-mode-no-versions = Für diese Datei sind keine Versionen gespeichert
files-history-mode-read-failed = Der Verlauf konnte nicht gelesen werden ({ $error })
files-history-mode-count =
    { $count ->
        [one] { $count } Version
       *[other] { $count } Versionen
    }
files-history-mode-not-text = Nur Textversionen können verglichen werden
files-history-mode-no-differences = Diese Version hat denselben Text wie die aktuelle
files-history-mode-current-unavailable = Der aktuelle Inhalt konnte nicht gelesen werden ({ $error })
files-history-mode-select = Wählen Sie eine Version für die Vorschau
files-history-outcome-restored = Die Version vom { $time } wurde als neue Version wiederhergestellt
files-history-outcome-undone = Wiederherstellung rückgängig gemacht; der frühere Inhalt ist als neue Version zurück
files-history-outcome-redone = Wiederherstellung als neue Version wiederholt
files-history-outcome-unchanged = Diese Wiederherstellung wurde bereits ausgeführt; nichts wurde geändert
files-history-outcome-recovery-pending = Diese Wiederherstellung wird nach einer Unterbrechung fortgesetzt; prüfen Sie es gleich noch einmal
files-history-outcome-review-required = Der Verlauf hat sich geändert; bitte erneut prüfen
files-history-outcome-not-visible = Diese Datei oder Version ist für Sie nicht sichtbar
files-history-outcome-read-only = Diese Datei kann nicht geändert werden
files-history-outcome-pending-writes = Lokale Änderungen werden noch gespeichert; versuchen Sie es gleich noch einmal
files-history-outcome-unsupported-owner = Wiederherstellen ist hier nicht möglich: { $mapping }
files-history-outcome-unavailable = Der Verlaufsdienst antwortet gerade nicht
files-history-outcome-invalid-request = Die Wiederherstellungsanfrage war ungültig
