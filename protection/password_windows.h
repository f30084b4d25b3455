#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <functional>

#include "protection/password_store.h"

class QLineEdit;
class QPushButton;

namespace belvane {

/// Sets, changes or deletes the password. The check and the hashing run on
/// a worker thread; the window is disabled until they are done.
class FormSetPW : public QDialog {
  Q_OBJECT
 public:
  /// `changed(stored)` runs after a successful OK, with whether a password
  /// is now stored (false: it was deleted). A new password is hashed at `cost`.
  FormSetPW(QString passwordFile, std::function<void(bool stored)> changed,
            QWidget* parent = nullptr,
            PasswordStore::PasswordCost cost = PasswordStore::interactiveCost());

  void accept() override;
  /// Whether the check or the hashing is still being computed.
  bool busy() const { return m_watcher.isRunning(); }

 Q_SIGNALS:
  /// The worker's answer has been acted on.
  void settled();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  enum class Outcome { WrongOld, Mismatch, Saved, Deleted, WriteFailed };
  struct Result {
    Outcome outcome;
    QString error;
  };
  void onFinished();

  QString m_passwordFile;
  std::function<void(bool)> m_changed;
  PasswordStore::PasswordCost m_cost;
  QLineEdit* m_old = nullptr;
  QLineEdit* m_new = nullptr;
  QLineEdit* m_new1 = nullptr;
  QFutureWatcher<Result> m_watcher;
};

/// Unlocks the editing commands once the stored password is typed.
class FormLogin : public QDialog {
  Q_OBJECT
 public:
  FormLogin(QString passwordFile, std::function<void()> unlocked, QWidget* parent = nullptr);

  void accept() override;
  /// Whether the check is still being computed.
  bool busy() const { return m_watcher.isRunning(); }

 Q_SIGNALS:
  void settled();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void onFinished();

  QString m_passwordFile;
  std::function<void()> m_unlocked;
  QLineEdit* m_password = nullptr;
  QFutureWatcher<bool> m_watcher;
};

}  // namespace belvane
