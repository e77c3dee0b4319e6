// evtregister: puts a database into the viewer's list of registered databases,
// unless an entry with the same path is already there.
//
//   evtregister [--program evtview] [--alias TEXT] [--server HOST] [--port N]
//               [--user NAME] [--password TEXT] PATH
//
// With no server the path is made absolute and the viewer opens the file
// in-process. The password defaults to the configured one for new entries.
// Exit codes: 0 registered or already there, 1 failure, 2 bad arguments.
#include "app/core/UFunc.h"
#include "databases/BaseDefaults.h"
#include "databases/BaseList.h"
#include "databases/PasswordProtect.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

void Print(FILE* to, const QString& text) {
  // Appends the newline and writes the text as UTF-8 to the given stream.
  std::fputs((text + u'\n').toUtf8().constData(), to);
}

int Register(const QCommandLineParser& args) {
  const QString program = args.value(QStringLiteral("program"));
  const QString server = args.value(QStringLiteral("server"));
  // main has already checked that exactly one path was given.
  QString path = args.positionalArguments().first();
  // Only a local file is made absolute; with a server the path is stored as typed, and the
  // duplicate check below compares against this form.
  if (IsBlankText(server)) path = QFileInfo(path).absoluteFilePath();
  const QString password =
      args.isSet(QStringLiteral("password")) ? args.value(QStringLiteral("password")) : DefaultDatabasePassword();
  // Checked before the list is read, so a password too long to store changes nothing.
  if (!PasswordFitsProtected(password)) throw EAppError(PasswordTooLongText());
  const quint16 port = PortFromText(args.value(QStringLiteral("port")));

  const QString userFile = GetAppDataPathFor(program) + program + QStringLiteral(".dat");
  std::vector<TBaseRec> list;
  QString readFile;
  const TBaseLoad loaded = LoadBaseFile(
      userFile, [&] { return GetCommonAppDataPathFor(program) + program + QStringLiteral(".dat"); }, list, &readFile);
  // A damaged or wrongly laid out list is never rewritten, so registering cannot overwrite it.
  if (loaded == TBaseLoad::Damaged || loaded == TBaseLoad::BadLayout)
    throw EAppError(QStringLiteral("Файл списка баз данных \"%1\" повреждён; он оставлен без изменений").arg(readFile));
  for (const TBaseRec& r : list)
    if (GetFieldText(r.Path) == path) {
      Print(stdout, QStringLiteral("База данных \"%1\" уже зарегистрирована").arg(path));
      return 0;
    }
  // The size limit is checked only when a new entry is about to be added.
  if (list.size() >= size_t(BaseMaxEntries))
    throw EAppError(QStringLiteral("Список баз данных не может содержать более %1 записей").arg(BaseMaxEntries));
  TBaseRec r = NewBaseRec();
  PutFieldText(r.Server, server);
  r.Port = port;
  PutFieldText(r.User, args.value(QStringLiteral("user")));
  PutFieldText(r.Password, password);
  PutFieldText(r.Path, path);
  PutFieldText(r.Alias, args.value(QStringLiteral("alias")));
  list.push_back(r);
  // The list is always saved to the user's own file, even when it was read from the common one.
  SaveBaseFile(userFile, list, -1);
  Print(stdout, QStringLiteral("База данных \"%1\" зарегистрирована как \"%2\" в \"%3\"")
                    .arg(path, args.value(QStringLiteral("alias")), userFile));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser args;
  args.setApplicationDescription(QStringLiteral("Регистрирует базу данных в списке баз программы просмотра архива."));
  args.addHelpOption();
  args.addOptions({
      {QStringLiteral("program"), QStringLiteral("Имя программы, чей список пополняется."), QStringLiteral("name"),
       QStringLiteral("evtview")},
      {QStringLiteral("alias"), QStringLiteral("Псевдоним базы."), QStringLiteral("text"),
       QStringLiteral("Демонстрационная база")},
      {QStringLiteral("server"), QStringLiteral("Сервер (пусто: файл открывается самой программой)."),
       QStringLiteral("host"), QString()},
      {QStringLiteral("port"), QStringLiteral("Порт сервера."), QStringLiteral("number"), QStringLiteral("3050")},
      {QStringLiteral("user"), QStringLiteral("Пользователь."), QStringLiteral("name"), QStringLiteral("SYSDBA")},
      {QStringLiteral("password"), QStringLiteral("Пароль (по умолчанию: настроенный для новых записей)."),
       QStringLiteral("text")},
  });
  args.addPositionalArgument(QStringLiteral("path"), QStringLiteral("Путь к файлу базы данных."));
  // process() handles --help itself and stops the program on unknown options.
  args.process(app);
  // With no path or more than one, the help text goes to stderr and the exit code is 2.
  if (args.positionalArguments().size() != 1) {
    Print(stderr, args.helpText());
    return 2;
  }
  try {
    return Register(args);
  } catch (const std::exception& e) {
    // Any std::exception becomes a message on stderr and exit code 1.
    Print(stderr, ExceptionText(e));
    return 1;
  }
}
