// The stream handed to DecodeData, and decoding through libraries (test
// decoders and the demo library's layouts).
#include "EtdTestUtil.h"
#include "app/core/UFunc.h"
#include "definitions/TDataStream.h"
#include "definitions/TEvtRegistry.h"
#include "etd/demo/DemoCatalog.h"
#include <QtTest>

namespace {
// Builds the test GUIDs the decoder library is expected to use. Only the first field varies: it is
// 0x7E570000 + n, and the rest is fixed. For example, T(13) prints as
// {7E57000D-1111-4222-8333-444455556666}.
GUID T(uint32_t n) { return {0x7E570000u + n, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}}; }
}

// Covers two things: the read-only stream that DecodeData receives, and decoding through the test
// library Decoders.etd and through the shipped demo libraries.
class TestDataStream : public QObject {
  Q_OBJECT
private slots:
  void streamOverBytes_data();
  void streamOverBytes();
  void seekRules();
  void testDecoders();
  void demoDecoders_data();
  void demoDecoders();
  void cleanupTestCase() { m_demo.reset(); } // before the libraries' own statics go at exit

private:
  // Registry of the shipped libraries. It is loaded once, on the first demoDecoders row, and
  // shared by all later rows.
  std::unique_ptr<TEvtRegistry> m_demo;
};

void TestDataStream::streamOverBytes_data() {
  QTest::addColumn<QByteArray>("data");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("one byte") << QByteArray("\x00", 1);
  QTest::newRow("bytes") << QByteArray("\x01\xFF\x00\x7F\x80 abc", 9);
  QTest::newRow("64 KiB") << QByteArray(65536, '\xA5');
}

void TestDataStream::streamOverBytes() {
  QFETCH(QByteArray, data);
  // The stream starts with one reference, owned through s. The final Release returning 0 shows
  // that nothing else kept a reference.
  auto* s = new TDataStream(data);
  STATSTG st;
  QCOMPARE(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
  QCOMPARE(st.cbSize, quint64(data.size()));
  // The stream reports no name, so the caller has nothing to free.
  QVERIFY(!st.pwcsName);
  uint64_t pos = 12345;
  QCOMPARE(s->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
  QCOMPARE(pos, quint64(data.size())); // handed over at the end
  // Seeded with 99 so that an untouched out value would fail the comparison with 0.
  uint32_t got = 99;
  char probe;
  QCOMPARE(s->Read(&probe, 1, &got), S_OK);
  QCOMPARE(got, 0u);
  QCOMPARE(s->Seek(0, STREAM_SEEK_SET, &pos), S_OK);
  QCOMPARE(pos, 0u);
  // Asks for 10 bytes more than exist, so the read must stop at the data size. For the empty row
  // it asks for 10 bytes and gets 0.
  QByteArray back(data.size() + 10, '\0');
  QCOMPARE(s->Read(back.data(), uint32_t(back.size()), &got), S_OK);
  QCOMPARE(got, uint32_t(data.size()));
  QCOMPARE(back.left(got), data);
  // The stream is read-only, so writes are refused.
  QCOMPARE(s->Write("x", 1, &got), STG_E_ACCESSDENIED);
  QCOMPARE(s->Release(), 0u);
}

void TestDataStream::seekRules() {
  auto* s = new TDataStream(QByteArray("0123456789"));
  uint64_t pos = 0;
  // Trace: the data is 10 bytes, and seeking -3 from the end gives position 7.
  QCOMPARE(s->Seek(-3, STREAM_SEEK_END, &pos), S_OK);
  QCOMPARE(pos, 7u);
  char buf[4] = {};
  uint32_t got = 0;
  QCOMPARE(s->Read(buf, 2, &got), S_OK);
  QCOMPARE(QByteArray(buf, int(got)), QByteArray("78"));
  // Reading "78" moved the position to 9, and seeking -2 from the current position returns it to
  // 7.
  QCOMPARE(s->Seek(-2, STREAM_SEEK_CUR, &pos), S_OK);
  QCOMPARE(pos, 7u);
  QVERIFY(FAILED(s->Seek(-1, STREAM_SEEK_SET, &pos)));
  QCOMPARE(s->Position(), 7u); // a refused seek leaves the position
  // A position of 10 + INT64_MAX cannot be represented, so the seek is refused.
  QVERIFY(FAILED(s->Seek(INT64_MAX, STREAM_SEEK_END, &pos)));
  // An origin outside the three named ones is refused.
  QVERIFY(FAILED(s->Seek(0, 7, &pos)));
  QCOMPARE(s->Seek(100, STREAM_SEEK_SET, &pos), S_OK); // beyond the end reads nothing
  QCOMPARE(s->Read(buf, 4, &got), S_OK);
  QCOMPARE(got, 0u);
  void* other = nullptr;
  // The query adds a reference, so releasing it gives 1 while s still holds its own.
  QCOMPARE(s->QueryInterface(IID_IStream_Etd, &other), S_OK);
  QCOMPARE(static_cast<IStream*>(other)->Release(), 1u);
  QCOMPARE(s->QueryInterface(IID_IBaseEvtIntf, &other), E_NOINTERFACE);
  s->Release();
}

void TestDataStream::testDecoders() {
  TetdLib lib(TestEtd("Decoders.etd"));
  // Finds a class event by its GUID T(n) with a linear scan. It returns nullptr when no event
  // matches.
  auto ev = [&](uint32_t n) {
    for (int i = 0; i < lib.ClassEvtCount(); ++i)
      if (lib.ClassEvtAt(i)->GetGUID() == T(n)) return lib.ClassEvtAt(i);
    return static_cast<TEvtClassEvt*>(nullptr);
  };
  struct Case { uint32_t event; QByteArray data; bool ok; QString text; };
  const Case cases[] = {
      {103, QByteArray("\x01\x02\x03\x04\x05", 5), true, "Данные: 5 байт"},
      {103, QByteArray(), true, "Данные: 0 байт"},
      {104, QByteArray("\x01", 1), false, QString()},  // decoder fails: hexadecimal for the caller
      {105, QByteArray("\x01", 1), true, QString()},   // empty text is shown as it is
      {106, QByteArray("\x01", 1), false, QString()},  // no decoder
      {107, QByteArray("\x00\x01\xFF\x7F", 4), true, "0001FF7F"}, // read back after a seek to 0
      {107, QByteArray(), true, QString()},
  };
  for (const Case& c : cases) {
    TEvtClassEvt* e = ev(c.event);
    QVERIFY(e);
    // Seeded so that a failing DecodeData that wrote to text anyway would be caught.
    QString text = "unchanged";
    QCOMPARE(e->DecodeData(c.data, text), c.ok);
    QCOMPARE(text, c.ok ? c.text : QStringLiteral("unchanged"));
  }
  // A failed decoder's description does not linger into a later required call.
  TLiveRefs refs(TestEtd("Decoders.etd"));
  QString text;
  QVERIFY(!ev(104)->DecodeData(QByteArray("\x01", 1), text));
  using TGetDesc = HRESULT (*)(BSTR*);
  auto getDesc = reinterpret_cast<TGetDesc>(dlsym(refs.Handle, "GetErrorDescription"));
  QVERIFY(getDesc);
  BSTR d = nullptr;
  // S_FALSE means no description is pending after the failed decode above.
  QCOMPARE(getDesc(&d), S_FALSE);
}

void TestDataStream::demoDecoders_data() {
  QTest::addColumn<QByteArray>("event"); // GUID in registry form
  QTest::addColumn<QByteArray>("data");
  QTest::addColumn<QString>("text"); // empty: no text (hexadecimal for the caller)
  // Event GUIDs travel as Latin-1 text from GuidToString and are parsed back with GuidFromString.
  auto g = [](const GUID& x) { return GuidToString(x).toLatin1(); };
  using namespace demo;
  QTest::newRow("switch") << g(EV_SW_PLUS) << QByteArray("\x01\x02", 2) << "Положение: плюс (было: минус)";
  // A one-byte payload does not fit the two-byte switch layout, so decoding fails.
  QTest::newRow("switch bad size") << g(EV_SW_PLUS) << QByteArray("\x01", 1) << "";
  QTest::newRow("switch unknown code") << g(EV_SW_LOST) << QByteArray("\x03\x09", 2) << "Положение: без контроля (было: код 9)";
  QTest::newRow("signal") << g(EV_SIG_OPEN) << QByteArray("\x01\x03", 2) << "Показание: зелёный; маршрут 3";
  QTest::newRow("signal no route") << g(EV_SIG_CLOSED) << QByteArray("\x00\x00", 2) << "Показание: запрещающий";
  QTest::newRow("track") << g(EV_TC_OCCUPIED) << QByteArray("\x01\xF9\x07", 3) << "Состояние: занята; поезд № 2041";
  QTest::newRow("track no train") << g(EV_TC_FREE) << QByteArray("\x00\x00\x00", 3) << "Состояние: свободна";
  QTest::newRow("crossing") << g(EV_LC_CLOSED) << QByteArray("\x01\x2D\x00", 3)
                            << "Состояние: закрыт; время с момента извещения 45 с";
  // Bytes 2 to 5 are little-endian 0x0000092E, which is 2350 thousandths, shown as "2,350".
  QTest::newRow("measurement") << g(EV_SW_CURRENT) << QByteArray("\x01\x2E\x09\x00\x00", 5) << "Ток: 2,350 А";
  // The value bytes 0xFFFFFE0C, read as a signed 32-bit number, give -500, shown as "-0,500".
  QTest::newRow("negative") << g(EV_TC_VOLTAGE) << QByteArray("\x03\x0C\xFE\xFF\xFF", 5) << "Температура: -0,500 °C";
  QTest::newRow("fault") << g(EV_SIG_LAMP) << QByteArray("\x03\x00\x02", 3) << "Код 3: обрыв цепи; модуль 2";
  QTest::newRow("fault unknown") << g(EV_CT_FAULT) << QByteArray("\x63\x00\x01", 3) << "Код 99; модуль 1";
  QTest::newRow("command") << g(EV_WS_COMMAND) << QByteArray("\x01\x00\x00", 3) + QByteArray("Стрелка 12")
                           << "Перевод стрелки в плюс [Стрелка 12]: выполнена";
  QTest::newRow("command no object") << g(EV_WS_RESPONSIBLE) << QByteArray("\x07\x00\x01", 3)
                                     << "Искусственная разделка: отказ";
  QTest::newRow("text") << g(EV_WS_LOGIN) << QByteArray("Иванов И.И.") << "Иванов И.И.";
  // The bytes 0A 00 01 0F form the address 10.0.1.15. The bytes 9C 13 read little-endian as 0x139C
  // = 5020.
  QTest::newRow("link") << g(EV_CT_LINK_LOST) << QByteArray("\x01\x0A\x00\x01\x0F\x9C\x13", 7)
                        << "Канал: основной; адрес 10.0.1.15:5020";
  QTest::newRow("power") << g(EV_PW_MEASURE) << QByteArray("\x01\xE4\x00", 3) << "Фидер 1: 228 В";
  // This layout yields no text, so the caller falls back to hexadecimal.
  QTest::newRow("raw") << g(EV_CT_DUMP) << QByteArray("\x01\x02", 2) << "";
  QTest::newRow("none") << g(EV_WS_ACK) << QByteArray() << "";
}

void TestDataStream::demoDecoders() {
  QFETCH(QByteArray, event);
  QFETCH(QByteArray, data);
  QFETCH(QString, text);
  // Loaded lazily so that the library load is paid once across all data rows.
  if (!m_demo) {
    m_demo = std::make_unique<TEvtRegistry>();
    m_demo->LoadLibraries(ShippedEtdDir());
  }
  TEvtRegistry& reg = *m_demo;
  GUID g;
  QVERIFY(GuidFromString(QString::fromLatin1(event), g));
  TEvtClassEvt* ev = reg.FindClassEvt(g);
  QVERIFY(ev);
  QString got;
  const bool ok = ev->DecodeData(data, got);
  // Rows with empty expected text require DecodeData to fail. All other rows require it to succeed
  // with exactly that text.
  QCOMPARE(ok, !text.isEmpty());
  if (ok) QCOMPARE(got, text);
}

QTEST_MAIN(TestDataStream)
#include "tst_datastream.moc"
