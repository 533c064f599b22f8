// Romanisation: names as Discogs holds them, and what a collector writes.
#include "text/romanise.h"
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Name {
    const char* text;      // UTF-8, as the collection holds it
    const char* collector; // code page 437, as a collector writes it
};

Romanisation romanised(const char* text)
{
    std::u32string characters;
    EXPECT_TRUE(decode_utf8(text, characters)) << text;
    return romanise(characters);
}

void expect_names(std::initializer_list<Name> names)
{
    for (const Name& name : names)
        EXPECT_EQ(romanised(name.text).bytes, name.collector) << name.text;
}

TEST(Romanise, RussianAsBgnPcgnWithoutTheSigns)
{
    expect_names({
        {"Мелодия", "Melodiya"},
        {"Чайф", "Chayf"},
        {"Жанна Агузарова", "Zhanna Aguzarova"},
        {"Юрий Шевчук", "Yuriy Shevchuk"},
        {"Клюква", "Klyukva"},
        {"ДДТ", "DDT"},
        {"Аквариум", "Akvarium"},
        {"Кино", "Kino"},
        {"Поет Элтон Джон", "Poet Elton Dzhon"},
        {"Егор Летов", "Yegor Letov"},
        {"Гражданская Оборона", "Grazhdanskaya Oborona"},
        {"Пётр Мамонов", "Pyotr Mamonov"},
        {"Мумий Тролль", "Mumiy Troll"},
        {"Наутилус Помпилиус", "Nautilus Pompilius"},
        {"ЖУК", "ZHUK"}, // a word of capitals keeps its digraphs in capitals
    });
}

// The letters tell the language; Bulgarian's cannot, and it is read as Russian.
TEST(Romanise, OtherCyrillicByTheLettersOfItsLanguage)
{
    expect_names({
        {"Друга Ріка", "Druha Rika"},                // Ukrainian: і, and г is h
        {"Вопли Відоплясова", "Voply Vidopliasova"}, // и is y, я inside a word ia
        {"Кузьма Скрябін", "Kuzma Skriabin"},
        {"Ляпіс Трубяцкоў", "Lyapis Trubyatskow"}, // Belarusian: ў
        {"Ђорђе Балашевић", "Djordje Balasevic"},  // Serbian: ђ ћ
        {"Бајага и Инструктори", "Bajaga i Instruktori"},
        {"Рибља Чорба", "Riblja Corba"},
        {"Ѓоко Росиќ", "Gjoko Rosikj"}, // Macedonian: ѓ ќ
        {"Любо Киров", "Lyubo Kirov"},  // Bulgarian, by Russian's rules
    });
}

TEST(Romanise, ModernGreekAsElot743)
{
    expect_names({
        {"Βαγγέλης", "Vangelis"},
        {"Μίκης Θεοδωράκης", "Mikis Theodorakis"},
        {"Ελλάδα", "Ellada"},
        // Σ, δ, α are the PC's, but the word is Greek and romanised whole.
        {"Σωκράτης Μάλαμας", "Sokratis Malamas"},
        // A word of the PC's own Greek letters stays, so that a library's
        // texts come back from a sheet as they went out.
        {"Σ δ", "\xE4 \xEB"},
        {"Σ Жук", "\xE4 Zhuk"},
        {"Μάνος Χατζιδάκις", "Manos Chatzidakis"},
        {"Νίκος Ξυδάκης", "Nikos Xydakis"},
        {"Ευανθία Ρεμπούτσικα", "Evanthia Rempoutsika"},
        {"Άλκηστις Πρωτοψάλτη", "Alkistis Protopsalti"},
        {"Ντέμης Ρούσσος", "Demis Roussos"},
        {"ΑΥΤΟ", "AFTO"},
        {"ΘΕΟΔΩΡΑΚΗΣ", "THEODORAKIS"},
    });
}

TEST(Romanise, KanaInHepburnAndHangulInTheRevisedRomanization)
{
    expect_names({
        {"ミュージカル", "myujikaru"},
        {"ゆらゆら", "yurayura"},
        {"ピチカート・ファイヴ", "pichikato faivu"},
        {"いきものがかり", "ikimonogakari"},
        {"きゃりーぱみゅぱみゅ", "kyaripamyupamyu"},
        {"スピッツ", "supittsu"},
        {"한국어", "hangugeo"},
        {"서태지와 아이들", "seotaejiwa aideul"}, // the text's spaces kept
        {"소녀시대", "sonyeosidae"},
        {"신라", "silla"},
        {"종로", "jongno"},
    });
}

TEST(Romanise, HanInPinyinASyllableApartAndReadAsChinese)
{
    expect_names({
        {"王菲", "Wang Fei"},
        {"坂本龍一", "Ban Ben Long Yi"},
        {"鄧麗君", "Deng Li Jun"},
        {"周杰倫", "Zhou Jie Lun"},
        {"女子十二乐坊", "N\x81 Zi Shi Er Le Fang"}, // the PC's ü
        {"ゆらゆら帝国", "yurayura Di Guo"},
        {"中文CD", "Zhong Wen CD"},
    });
    EXPECT_TRUE(romanised("坂本龍一").read_as_chinese);
    EXPECT_FALSE(romanised("ミュージカル").read_as_chinese);
}

TEST(Romanise, HebrewAndArabicSayWhereTheirVowelsAreNotWritten)
{
    const struct {
        const char* text;
        const char* collector;
        bool vowels_unwritten;
    } cases[] = {
        {"עפרה חזה", "frh hzh", true},   {"שלום חנוך", "shlom hnokh", true},
        {"שָׁלוֹם", "shalom", false},       {"فيروز", "firuz", true},
        {"عمرو دياب", "mru diab", true}, {"مَرْحَبًا", "marhaban", false},
    };
    for (const auto& c : cases) {
        Romanisation r = romanised(c.text);
        EXPECT_EQ(r.bytes, c.collector) << c.text;
        EXPECT_EQ(r.vowels_unwritten, c.vowels_unwritten) << c.text;
    }
}

TEST(Romanise, OtherScriptsInPlainLetters)
{
    expect_names({
        {"आशा भोसले", "asha bhosale"},
        {"नमस्ते", "namaste"},
        {"ลูกทุ่ง", "lukthung"},
        {"Հայաստան", "Hayastan"},
        {"საქართველო", "sakartvelo"},
    });
}

// A word stays as written where the PC has all its letters, else goes
// plain whole; a Vietnamese text goes plain whole, its marks being tones.
TEST(Romanise, LatinWordsKeepTheirMarksOnlyWhereThePcHasThemAll)
{
    expect_names({
        {"Björk", "Bj\x94rk"},
        {"Sigur Rós", "Sigur R\xA2s"},
        {"Sigur Ro\xCC\x81s", "Sigur R\xA2s"}, // o and its accent written apart
        {"Barış Manço", "Baris Man\x87o"},
        {"Łódź", "Lodz"},
        {"Dvořák", "Dvorak"},
        {"Ólafur Arnalds", "Olafur Arnalds"}, // the PC has ó, not Ó
        {"Czesław Niemen", "Czeslaw Niemen"},
        {"Trịnh Công Sơn", "Trinh Cong Son"},
        {"Þursaflokkurinn", "Thursaflokkurinn"},
        {"ÞÓR", "THOR"},
        {"Mø", "Mo"},
        {"Ænima", "\x92nima"},
    });
}

TEST(Romanise, PunctuationPlainAndSymbolsWithoutAReadingLeftOutWithTheirBlank)
{
    const struct {
        const char* text;
        const char* collector;
        std::size_t left_out;
        bool changed;
    } cases[] = {
        {"Guns N’ Roses", "Guns N' Roses", 0, true},
        {"…And Justice for All", "...And Justice for All", 0, true},
        {"“Heroes” – Live", "\"Heroes\" - Live", 0, true},
        {"Trademark™", "Trademark(TM)", 0, true},
        {"★ (Blackstar)", "(Blackstar)", 1, true},
        {"Best ♪ Songs", "Best Songs", 1, true},
        {"Sign ☮ The Times", "Sign The Times", 1, true},
        {"Love 😀", "Love", 1, true},
        {"😀 😀 Hits", "Hits", 2, true},
        {"A  B ★", "A  B", 1, true},       // the text's own blanks stay
        {"I ♥ NY", "I \x03 NY", 0, false}, // the PC's ♥ is a character
        {"Motörhead", "Mot\x94rhead", 0, false},
    };
    for (const auto& c : cases) {
        Romanisation r = romanised(c.text);
        EXPECT_EQ(r.bytes, c.collector) << c.text;
        EXPECT_EQ(r.left_out.size(), c.left_out) << c.text;
        EXPECT_EQ(r.changed, c.changed) << c.text;
    }
}

// A text is composed before it is read, so that letters and marks written
// apart, in either order, or a character of compatibility read as the one
// they stand for.
TEST(Romanise, MarksWrittenApartAreJoinedToTheirLettersFirst)
{
    expect_names({
        {"Bjo\xCC\x88rk", "Bj\x94rk"},                   // o and U+0308
        {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", "han"}, // Hangul's jamo
        {"\xE3\x81\x8B\xE3\x82\x99", "ga"},              // か and its voicing mark
        {"\xD0\x95\xCC\x88\xD0\xB6", "Yozh"},            // Е and U+0308 is Ё
        {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB1\xCC\x81\xCE\xB4\xCE\xB1", "Ellada"},
        {"\xE2\x84\xAB", "\x8F"},                                   // the Ångström sign is Å
        {"Tra\xCC\xA3\xCC\x82n Tra\xCC\x82\xCC\xA3n", "Tran Tran"}, // marks in either order
    });
}

} // namespace
