#pragma once

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>

#include "characters/form5.h"
#include "characters/password_protector.h"
#include "player_actions.h"
#include "session/session_fixture.h"

namespace tavolin::testing {

using namespace Qt::StringLiterals;

inline const QByteArray Directories = "[Directories]\r\nProgramPath=\r\nPicturePath=\r\n\r\n";
inline const QByteArray UserKeys = "[User Keys]\r\n\r\n";

// A settings file with `characters` between the two standard sections.
inline QByteArray settings(const QByteArray& characters) {
    return Directories + characters + UserKeys;
}

// A key file as the program makes it: readable by its owner alone, in a directory only its
// owner can enter.
inline bool writeKey(const QString& path, const QByteArray& key) {
    const QString directory = QFileInfo(path).path();
    return QDir().mkpath(directory) &&
           QFile::setPermissions(directory,
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
           writeFile(path, key) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

// The main window with COM 2 on a pseudo-terminal, its password key in a key file of a fresh
// configuration directory.
struct CharacterSession : WindowSession {
    explicit CharacterSession(bool portOpen = true) {
        window->keyPlaces() = {QString(), keyFile()};
        if (portOpen) {
            openAtStartUp();
        } else {
            dialog()->Command2->click();
        }
        window->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), window.get());
    }

    QString keyFile() const { return config.filePath(u"Tavolin/password.key"_s); }
    QString settingsPath() const { return QDir::current().filePath(u"TAVOLIN.INI"_s); }

    // F2, as the player presses it.
    Form5* openDialog() {
        activate(window.get());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        [&] { QTRY_VERIFY(form5() && form5()->isVisible()); }();
        return form5();
    }
    Form5* form5() const { return window->findChild<Form5*>(); }

    // The file as the test reads it: each protected password shown as {password}, opened under
    // the name of its line.
    QString shownFile() const {
        PasswordProtector protector;
        protector.setKeys(readFile(keyFile()));
        QString text = QString::fromUtf8(readFile(settingsPath()));
        static const QRegularExpression sealed(
            u"^(\"[^\"]*\"|[^,\r\n]*),(tv[12]:[A-Za-z0-9+/=]*)"_s,
            QRegularExpression::MultilineOption);
        QString shown;
        qsizetype last = 0;
        for (const auto& match : sealed.globalMatch(text)) {
            QString name = match.captured(1);
            if (name.startsWith(u'"')) {
                name = name.sliced(1, name.size() - 2);
            }
            shown += text.sliced(last, match.capturedStart(2) - last);
            shown += u'{' + protector.open(match.captured(2), name).value_or(u"?"_s) + u'}';
            last = match.capturedEnd();
        }
        return shown + text.sliced(last);
    }

    QTemporaryDir config;
};

// The note about the password key as the dialog shows it, its lines read as one sentence.
inline QString keyNote(const Form5* form) {
    return form->Label3->text().replace(u'\n', u' ');
}

// Carries out one step of a table row; message boxes answered go to `messages`.
inline void act(CharacterSession& s, const QString& step, QStringList& messages) {
    Form5* form = s.form5();
    const QHash<QString, StepAction> steps = {
        {u"name"_s, [&](const QString& name) { typeInto(form->Combo1->lineEdit(), name); }},
        {u"password"_s, [&](const QString& password) { typeInto(form->Combo2, password); }},
        {u"pick"_s, [&](const QString& index) { pick(form->Combo1, index.toInt()); }},
        {u"ok"_s, [&](const QString&) { click(form->Command1); }},
        {u"cancel"_s, [&](const QString&) { click(form->Command2); }},
        {u"add"_s, [&](const QString&) { click(form->Command3); }},
        {u"delete"_s, [&](const QString&) { click(form->Command4); }},
        {u"key"_s, [&](const QString& key) { pressKey(form, key); }},
        {u"yes"_s, answering(QMessageBox::Yes, messages)},
        {u"no"_s, answering(QMessageBox::No, messages)},
        {u"dismiss"_s, answering(QMessageBox::Ok, messages)},
    };
    runStep(step, steps);
}

inline QString masked(qsizetype characters) {
    const QChar mask(
        QApplication::style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, nullptr));
    return QString(characters, mask);
}

inline const QString Illegal = u"Illegal Name and/or Password"_s;
inline const QString NotSent =
    u"No call to the server is up: the connect line was not sent.\nOpen the port and dial the "
    u"server (or return to it with ATO), then connect again."_s;

inline QString addQuestion(const QString& name, qsizetype passwordLength) {
    return name + u'/' + masked(passwordLength) + u"\nAdd this name/pw?"_s;
}

}  // namespace tavolin::testing
