#!/usr/bin/python3
"""The running program as a screen reader finds it over AT-SPI, for zugang.sh.

  zugang.py PID anmeldung      the login window's two fields: names, roles and their labels
  zugang.py PID notiz         the notebook's text field, named "Text"
  zugang.py PID einstellungen the settings' two password fields: names, roles and their labels
  zugang.py PID verwaltung    the administration's user list and status, with their labels
  zugang.py PID info          the about box's two links: names, focus and their labels
  zugang.py PID fokus NAME [BESCHREIBUNG]
                              the object that holds the focus is named NAME (and described so)
  zugang.py PID mithoeren DATEI
                              records the program's events as a screen reader hears them, one
                              JSON line each, into DATEI, until it is ended; its first line
                              says that it listens
  zugang.py PID gehoert DATEI FENSTER FELD EINGEFUEGT [GEHEIM...]
                              the texts recorded as inserted into the field FELD of the window
                              FENSTER add up to EINGEFUEGT; no recorded event of a password
                              field carries any character but "*", and no event any GEHEIM
  zugang.py PID gemeldet DATEI FENSTER NAME TYP TEXT
                              an event TYP of the object NAME in FENSTER is among those
                              recorded, and the object's description reads TEXT

Each check is tried again until it passes, for at most E2E_TIMEOUT seconds: the program
registers its windows with the accessibility bus some time after they show. Then it fails and
names what it saw last.
"""
import json
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

LOGIN = "QNB - Anmeldung"
# Name, role and the text of its label, for each field of the login window.
FELDER = {
    "Benutzername": (Atspi.Role.TEXT, "Benutzername:"),
    "Kennwort": (Atspi.Role.PASSWORD_TEXT, "Kennwort:"),
}
NOTIZBUCH = "QNB - Administrator"
EINSTELLUNGEN = "Einstellungen"
# The group box around them is titled "Kennwort ändern": a field must not take its name.
KENNWORT_FELDER = {
    "Kennwort": (Atspi.Role.PASSWORD_TEXT, "Kennwort:"),
    "Bestätigung": (Atspi.Role.PASSWORD_TEXT, "Bestätigung:"),
}
VERWALTUNG = "Verwaltung"
LISTEN = (Atspi.Role.LIST, Atspi.Role.LIST_BOX)
INFO = "Info über QNB"
# Each link's address and the label before it.
LINKS = {
    "qnb.example.org": "Download:",
    "kontakt@qnb.example.org": "Kontakt:",
}
TEXTROLLEN = (Atspi.Role.TEXT, Atspi.Role.PASSWORD_TEXT, Atspi.Role.ENTRY)


def kinder(objekt):
    for i in range(objekt.get_child_count()):
        kind = objekt.get_child_at_index(i)
        if kind is not None:
            yield kind


def alle(objekt):
    for kind in kinder(objekt):
        yield kind
        yield from alle(kind)


def programm(pid):
    desktop = Atspi.get_desktop(0)
    for anwendung in kinder(desktop):
        if anwendung.get_process_id() == pid:
            # Read anew at every try: the cache holds what an earlier try saw.
            anwendung.clear_cache()
            return anwendung
    return None


def fenster(anwendung, titel):
    return next((f for f in kinder(anwendung) if f.get_name() == titel), None)


def ziele(objekt, art):
    return [
        bezug.get_target(i)
        for bezug in objekt.get_relation_set()
        if bezug.get_relation_type() == art
        for i in range(bezug.get_n_targets())
    ]


def vorfahren(objekt):
    eltern = objekt.get_parent()
    while eltern is not None and eltern.get_role() != Atspi.Role.APPLICATION:
        yield eltern
        eltern = eltern.get_parent()


def kennung(objekt):
    """The same object of the tree, however it was reached."""
    return (objekt.get_role(), objekt.get_name(), objekt.get_index_in_parent())


def beschreibung(objekt):
    return f"{objekt.get_role_name()} '{objekt.get_name()}'"


def fenster_fehlt(anwendung, titel):
    return [f"no window '{titel}' among: " + ", ".join(map(beschreibung, kinder(anwendung)))]


def beschriftung_pruefen(fenster_objekt, objekt, label_text, nur_label_for=False):
    """Faults of the pair: objekt labelled by a label of that text, and the label for it.

    Some of Qt's views (a list) name no label of their own: then the label's relation alone
    ties them, and a label of theirs must be that one."""
    fehler = []
    # Qt also gives a field the group box around it as a label: the group's title, not the
    # field's own.
    gruppen = {kennung(o) for o in vorfahren(objekt)}
    labels = [label for label in ziele(objekt, Atspi.RelationType.LABELLED_BY)
              if kennung(label) not in gruppen]
    namen = [label.get_name() for label in labels]
    if namen != [label_text] and not (nur_label_for and not labels):
        fehler.append(f"{beschreibung(objekt)} is labelled by "
                      f"{[beschreibung(label) for label in labels]}, not by '{label_text}'")
    kandidaten = [o for o in alle(fenster_objekt)
                  if o.get_role() == Atspi.Role.LABEL and o.get_name() == label_text]
    if len(kandidaten) != 1:
        fehler.append(f"labels named '{label_text}': {len(kandidaten)}")
        return fehler
    zurueck = [kennung(z) for z in ziele(kandidaten[0], Atspi.RelationType.LABEL_FOR)]
    if zurueck != [kennung(objekt)]:
        fehler.append(f"label '{label_text}' is no label for {beschreibung(objekt)}")
    return fehler


def felder_pruefen(anwendung, titel, felder):
    """The window's text fields: exactly those named, of their roles, with their labels."""
    fenster_objekt = fenster(anwendung, titel)
    if fenster_objekt is None:
        return fenster_fehlt(anwendung, titel)
    texte = [o for o in alle(fenster_objekt) if o.get_role() in TEXTROLLEN]
    fehler = []
    if sorted(o.get_name() for o in texte) != sorted(felder):
        fehler.append("text fields: " + ", ".join(map(beschreibung, texte)))
    for feld in texte:
        rolle, label_text = felder.get(feld.get_name(), (None, None))
        if rolle is None:
            continue
        if feld.get_role() != rolle:
            fehler.append(f"{beschreibung(feld)} is not a {Atspi.role_get_name(rolle)}")
        fehler += beschriftung_pruefen(fenster_objekt, feld, label_text)
    return fehler


def anmeldung_pruefen(anwendung):
    """The faults found, or none."""
    return felder_pruefen(anwendung, LOGIN, FELDER)


def einstellungen_pruefen(anwendung):
    return felder_pruefen(anwendung, EINSTELLUNGEN, KENNWORT_FELDER)


def notiz_pruefen(anwendung):
    notizbuch = fenster(anwendung, NOTIZBUCH)
    if notizbuch is None:
        return fenster_fehlt(anwendung, NOTIZBUCH)
    texte = [o for o in alle(notizbuch) if o.get_role() in TEXTROLLEN]
    if [(o.get_role(), o.get_name()) for o in texte] == [(Atspi.Role.TEXT, "Text")]:
        return []
    return ["text fields: " + (", ".join(map(beschreibung, texte)) or "none")]


def benannt(wurzel, name):
    return [o for o in alle(wurzel) if o.get_name() == name]


def verwaltung_pruefen(anwendung):
    verwaltung = fenster(anwendung, VERWALTUNG)
    if verwaltung is None:
        return fenster_fehlt(anwendung, VERWALTUNG)
    fehler = []
    listen = [o for o in alle(verwaltung) if o.get_role() in LISTEN]
    if [o.get_name() for o in listen] != ["Benutzer"]:
        fehler.append("lists: " + (", ".join(map(beschreibung, listen)) or "none"))
    else:
        fehler += beschriftung_pruefen(verwaltung, listen[0], "Benutzer:", nur_label_for=True)
    status = benannt(verwaltung, "Status")
    if len(status) != 1:
        fehler.append("objects named 'Status': " +
                      (", ".join(map(beschreibung, status)) or "none"))
    else:
        fehler += beschriftung_pruefen(verwaltung, status[0], "Status:", nur_label_for=True)
    return fehler


def info_pruefen(anwendung):
    info = fenster(anwendung, INFO)
    if info is None:
        return fenster_fehlt(anwendung, INFO)
    fehler = []
    links = [o for o in alle(info) if o.get_role() == Atspi.Role.LINK]
    if sorted(o.get_name() for o in links) != sorted(LINKS):
        fehler.append("links: " + (", ".join(map(beschreibung, links)) or "none"))
    for link in links:
        label_text = LINKS.get(link.get_name())
        if label_text is None:
            continue
        if not link.get_state_set().contains(Atspi.StateType.FOCUSABLE):
            fehler.append(f"{beschreibung(link)} is not focusable")
        fehler += beschriftung_pruefen(info, link, label_text)
    return fehler


def fokus_pruefen(anwendung, name, beschreibung_soll=None):
    # A window that was closed stays on the bus, and its list's current item keeps the state
    # of the focus: only the windows on the screen hold it.
    offen = [f for f in kinder(anwendung) if f.get_state_set().contains(Atspi.StateType.SHOWING)]
    fokus = [o for f in offen for o in alle(f)
             if o.get_state_set().contains(Atspi.StateType.FOCUSED)]
    # A list holds the focus with its current item: the item is what a screen reader reads.
    umfassend = {kennung(v) for o in fokus for v in vorfahren(o)}
    fokus = [o for o in fokus if kennung(o) not in umfassend]
    if [o.get_name() for o in fokus] == [name] and (
            beschreibung_soll is None or fokus[0].get_description() == beschreibung_soll):
        return []
    return ["focused: " + (", ".join(f"{beschreibung(o)} described '{o.get_description()}'"
                                     for o in fokus) or "nothing")]


# What a password field may tell of its text: the character it shows for each.
MASKE = "*"


def fenster_von(objekt):
    """The name of the window that holds the object."""
    eltern = objekt.get_parent()
    while eltern is not None and eltern.get_role() != Atspi.Role.APPLICATION:
        objekt, eltern = eltern, eltern.get_parent()
    return objekt.get_name()


def mithoeren(pid, datei):
    """Writes each event of the program, with its source and any text it carries."""
    aus = open(datei, "a", buffering=1, encoding="utf-8")

    def melden(ereignis):
        try:
            quelle = ereignis.source
            if quelle is None or quelle.get_process_id() != pid:
                return
            daten = ereignis.any_data
            aus.write(json.dumps({
                "typ": ereignis.type,
                "rolle": quelle.get_role_name(),
                "name": quelle.get_name(),
                "fenster": fenster_von(quelle),
                "text": daten if isinstance(daten, str) else None,
            }) + "\n")
        except GLib.Error as grund:
            aus.write(json.dumps({"typ": "fehler", "text": grund.message}) + "\n")

    hoerer = Atspi.EventListener.new(melden)
    for art in ("object:text-changed", "object:text-caret-moved",
                "object:text-selection-changed", "object:property-change",
                "object:state-changed", "object:announcement"):
        hoerer.register(art)
    aus.write(json.dumps({"typ": "bereit"}) + "\n")
    Atspi.event_main()
    return 0


def gehoert_pruefen(datei, fenster_name, feld, eingefuegt, geheim):
    with open(datei, encoding="utf-8") as ein:
        ereignisse = [json.loads(zeile) for zeile in ein if zeile.strip()]
    fehler = []
    for e in ereignisse:
        text = e.get("text") or ""
        if e.get("rolle") == "password text" and text.strip(MASKE):
            fehler.append(f"the password field '{e['name']}' in '{e['fenster']}' told "
                          f"{e['typ']} '{text}'")
        fehler += [f"'{e.get('name')}' in '{e.get('fenster')}' told '{g}': {e['typ']} '{text}'"
                   for g in geheim if g in text]
    eingaben = "".join(e.get("text") or "" for e in ereignisse
                       if e["typ"] == "object:text-changed:insert"
                       and e.get("fenster") == fenster_name and e.get("name") == feld)
    if eingaben != eingefuegt:
        fehler.append(f"inserted into '{feld}' of '{fenster_name}': '{eingaben}', "
                      f"not '{eingefuegt}'")
    return fehler


def gemeldet_pruefen(anwendung, datei, fenster_name, name, typ, text):
    with open(datei, encoding="utf-8") as ein:
        ereignisse = [json.loads(zeile) for zeile in ein if zeile.strip()]
    quellen = [(e.get("fenster"), e.get("name")) for e in ereignisse if e["typ"] == typ]
    if (fenster_name, name) not in quellen:
        return [f"no {typ} of '{name}' in '{fenster_name}' among those of: {quellen}"]
    # What the event tells of: the description as the screen reader reads it then.
    fenster_objekt = fenster(anwendung, fenster_name)
    gelesen = [o.get_description() for o in (benannt(fenster_objekt, name)
                                             if fenster_objekt else [])]
    if text not in gelesen:
        return [f"'{name}' in '{fenster_name}' reads as {gelesen}, not '{text}'"]
    return []


def main():
    pid, pruefung, *weiter = sys.argv[1:]
    Atspi.init()
    if pruefung == "mithoeren":
        return mithoeren(int(pid), weiter[0])
    pruefen = {"anmeldung": anmeldung_pruefen,
               "notiz": notiz_pruefen,
               "einstellungen": einstellungen_pruefen,
               "verwaltung": verwaltung_pruefen,
               "info": info_pruefen,
               "fokus": lambda a: fokus_pruefen(a, *weiter),
               "gemeldet": lambda a: gemeldet_pruefen(a, *weiter),
               "gehoert": lambda a: gehoert_pruefen(weiter[0], weiter[1], weiter[2], weiter[3],
                                                    weiter[4:])}[pruefung]
    ende = time.monotonic() + float(os.environ.get("E2E_TIMEOUT", "15"))
    while True:
        try:
            anwendung = programm(int(pid))
            fehler = pruefen(anwendung) if anwendung else [f"no program of pid {pid} on the bus"]
        except GLib.Error as grund:
            # An object that went away while it was read, or a call that timed out.
            fehler = [f"AT-SPI: {grund.message}"]
        if not fehler:
            return 0
        if time.monotonic() > ende:
            print(f"FAILED: {pruefung} {' '.join(weiter)}:", *fehler, sep="\n  ", file=sys.stderr)
            return 1
        time.sleep(0.1)


if __name__ == "__main__":
    sys.exit(main())
