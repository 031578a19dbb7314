/*
 * Holds the item's texts for each supported language and picks the row that suits a Windows
 * language identifier best. The choice goes from an exact match, through the first row of the same
 * primary language, to English. The result is an index into the table that TodayTextTable returns,
 * so the caller can choose once and look up the texts at each paint.
 */
#include "today/item/text_table.h"

#include <optional>

namespace today {

namespace {

// Shared by the en-us and en-gb rows, so an edit here changes both.
constexpr std::u16string_view kEnglishTap = u"Tap here to launch Vintrel™ 3D";
constexpr std::u16string_view kEnglishLaunching = u"Launching Vintrel™ 3D...";
constexpr std::u16string_view kEnglishFailure = u"Unable to start Vintrel™ 3D, tap here to try again.";

// Shared by both Spanish rows, 1034 and 3082.
constexpr std::u16string_view kSpanishTap = u"Puntee aquí para iniciar Vintrel™ 3D";
constexpr std::u16string_view kSpanishLaunching = u"Iniciando Vintrel™ 3D...";
constexpr std::u16string_view kSpanishFailure =
    u"No se puede iniciar Vintrel™ 3D. Puntee aquí para volver a intentarlo.";

// The Norwegian row uses this text as well, so a change to the Danish wording must also suit
// Norwegian.
constexpr std::u16string_view kDanishLaunching = u"Starter Vintrel™ 3D...";

// Each row gives the identifier, the language tag, then the tap, launching and failure texts; the
// fields go by position, so swapped texts would still compile. The order of rows matters where a
// primary language occurs more than once: the first such row serves the regional variants that
// have no row of their own. For instance 1046 stands before 2070, so other kinds of Portuguese get
// the Brazilian texts.
constexpr TodayTextRow kRows[] = {
    {1033, u"en-us", kEnglishTap, kEnglishLaunching, kEnglishFailure},
    {1027, u"ca-es", u"Toqueu aquí per iniciar Vintrel™ 3D", u"S'està iniciant Vintrel™ 3D...",
     u"No s'ha pogut iniciar Vintrel™ 3D. Toqueu aquí per tornar-ho a provar."},
    {1028, u"zh-tw", u"點選這裡以啟動 Vintrel™ 3D", u"正在啟動 Vintrel™ 3D...",
     u"無法啟動 Vintrel™ 3D，請點選這裡重試。"},
    {1029, u"cs-cz", u"Klepnutím sem spustíte Vintrel™ 3D", u"Spouštění Vintrel™ 3D...",
     u"Vintrel™ 3D nelze spustit, klepnutím sem to zkuste znovu."},
    {1030, u"da-dk", u"Tryk her for at starte Vintrel™ 3D", kDanishLaunching,
     u"Kan ikke starte Vintrel™ 3D. Tryk her for at prøve igen."},
    {1031, u"de-de", u"Hier tippen, um Vintrel™ 3D zu starten", u"Vintrel™ 3D wird gestartet...",
     u"Vintrel™ 3D konnte nicht gestartet werden. Zum erneuten Versuch hier tippen."},
    {1032, u"el-gr", u"Πατήστε εδώ για εκκίνηση του Vintrel™ 3D", u"Εκκίνηση του Vintrel™ 3D...",
     u"Δεν είναι δυνατή η εκκίνηση του Vintrel™ 3D. Πατήστε εδώ για νέα προσπάθεια."},
    {1034, u"es-es_tradnl", kSpanishTap, kSpanishLaunching, kSpanishFailure},
    {1035, u"fi-fl", u"Käynnistä Vintrel™ 3D napauttamalla tätä", u"Käynnistetään Vintrel™ 3D...",
     u"Vintrel™ 3D:n käynnistys epäonnistui. Yritä uudelleen napauttamalla tätä."},
    {1036, u"fr-fr", u"Touchez ici pour lancer Vintrel™ 3D", u"Lancement de Vintrel™ 3D...",
     u"Impossible de démarrer Vintrel™ 3D, touchez ici pour réessayer."},
    {1038, u"hu-hu", u"Koppintson ide a Vintrel™ 3D indításához", u"A Vintrel™ 3D indítása...",
     u"A Vintrel™ 3D nem indítható. Koppintson ide az újrapróbáláshoz."},
    {1040, u"it-it", u"Toccare qui per avviare Vintrel™ 3D", u"Avvio di Vintrel™ 3D in corso...",
     u"Impossibile avviare Vintrel™ 3D. Toccare qui per riprovare."},
    {1041, u"ja-jp", u"ここをタップして Vintrel™ 3D を起動", u"Vintrel™ 3D を起動しています...",
     u"Vintrel™ 3D を起動できません。ここをタップして再試行してください。"},
    {1042, u"ko-kr", u"Vintrel™ 3D를 시작하려면 여기를 누르십시오", u"Vintrel™ 3D 시작 중...",
     u"Vintrel™ 3D를 시작할 수 없습니다. 다시 시도하려면 여기를 누르십시오."},
    {1043, u"nl-nl", u"Tik hier om Vintrel™ 3D te starten", u"Vintrel™ 3D wordt gestart...",
     u"Kan Vintrel™ 3D niet starten. Tik hier om het opnieuw te proberen."},
    {1044, u"nb-no", u"Trykk her for å starte Vintrel™ 3D", kDanishLaunching,
     u"Kan ikke starte Vintrel™ 3D. Trykk her for å prøve igjen."},
    {1045, u"pl-pl", u"Dotknij tutaj, aby uruchomić Vintrel™ 3D", u"Uruchamianie Vintrel™ 3D...",
     u"Nie można uruchomić Vintrel™ 3D. Dotknij tutaj, aby spróbować ponownie."},
    {1046, u"pt-br", u"Toque aqui para iniciar o Vintrel™ 3D", u"Iniciando o Vintrel™ 3D...",
     u"Não foi possível iniciar o Vintrel™ 3D. Toque aqui para tentar novamente."},
    {1048, u"ro-ro", u"Atingeți aici pentru a porni Vintrel™ 3D", u"Se pornește Vintrel™ 3D...",
     u"Vintrel™ 3D nu poate fi pornit. Atingeți aici pentru a încerca din nou."},
    {1049, u"ru-ru", u"Коснитесь здесь, чтобы запустить Vintrel™ 3D", u"Запуск Vintrel™ 3D...",
     u"Не удается запустить Vintrel™ 3D. Коснитесь здесь, чтобы повторить попытку."},
    {1051, u"sk-sk", u"Ťuknutím sem spustíte Vintrel™ 3D", u"Spúšťa sa Vintrel™ 3D...",
     u"Vintrel™ 3D nie je možné spustiť. Ťuknutím sem to skúste znova."},
    {1053, u"sv-se", u"Tryck här för att starta Vintrel™ 3D", u"Startar Vintrel™ 3D...",
     u"Det gick inte att starta Vintrel™ 3D. Tryck här för att försöka igen."},
    {1055, u"tr-tr", u"Vintrel™ 3D'yi başlatmak için buraya dokunun", u"Vintrel™ 3D başlatılıyor...",
     u"Vintrel™ 3D başlatılamadı. Yeniden denemek için buraya dokunun."},
    {2052, u"zh-cn", u"点击此处启动 Vintrel™ 3D", u"正在启动 Vintrel™ 3D...",
     u"无法启动 Vintrel™ 3D，请点击此处重试。"},
    {2057, u"en-gb", kEnglishTap, kEnglishLaunching, kEnglishFailure},
    {2070, u"pt-pt", u"Toque aqui para iniciar o Vintrel™ 3D", u"A iniciar o Vintrel™ 3D...",
     u"Não é possível iniciar o Vintrel™ 3D. Toque aqui para tentar novamente."},
    {3082, u"es-es", kSpanishTap, kSpanishLaunching, kSpanishFailure},
};

constexpr std::uint32_t kEnglish = 1033;
// The low ten bits of a language identifier name the language, the bits above them the regional
// variant: 1033 (0x409) and 2057 (0x809) both give 9, English.
constexpr std::uint32_t kPrimaryLanguageMask = 0x3FF;

}  // namespace

// The table is static, so the span stays valid for the whole run.
std::span<const TodayTextRow> TodayTextTable() { return kRows; }

std::size_t ChooseLanguageRow(std::uint32_t languageId) {
  // Returns an optional because row 0 is a valid hit: the tests below ask whether a row was found,
  // not whether its index is non-zero.
  const auto firstRowWhere = [](auto matches) -> std::optional<std::size_t> {
    for (std::size_t row = 0; row < std::size(kRows); ++row) {
      if (matches(kRows[row].languageId)) return row;
    }
    return std::nullopt;
  };
  const std::uint32_t primary = languageId & kPrimaryLanguageMask;
  // The exact match must be tried first. 2070 finds its own Portuguese row here, while the search
  // by primary language would stop at 1046.
  if (auto row = firstRowWhere([&](std::uint32_t id) { return id == languageId; })) return *row;
  // 2058, Mexican Spanish, has no row; its low bits give 10, and the first row with 10 is 1034 at
  // index 7.
  if (auto row = firstRowWhere([&](std::uint32_t id) { return (id & kPrimaryLanguageMask) == primary; })) return *row;
  // 1025, Arabic, matches no row either way and ends here with English, index 0. The English row
  // is looked up by its identifier, so it may move within the table; value_or(0) covers a table
  // without it.
  return firstRowWhere([](std::uint32_t id) { return id == kEnglish; }).value_or(0);
}

}  // namespace today
