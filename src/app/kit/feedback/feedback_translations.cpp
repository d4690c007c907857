/*
 * Holds the feedback page's texts as a compiled-in table with one row per language and turns the
 * row of a chosen language into a FeedbackStrings. automatic() runs the whole path:
 * detectLanguage() picks a code, getTranslation() pairs that row's texts with the names from
 * keys() by position, and fromMap() copies the resulting map into fields by name. The table is
 * constant, and the lists of codes and keys are built once, on first use. Position ties the table
 * to keys() and spelling ties keys() to fromMap(), so a change in one place has to be carried to
 * the others.
 */
#include "kit/feedback/feedback_strings.h"

#include "kit/core/vantorelle_errors.h"
#include "localization/localization_service.h"
#include "utils/error_text.h"

#include <QLocale>

#include <array>

namespace quillomar {

namespace {

// A row with more texts than this does not compile, but a shorter one does: its last pointers
// become null and come out of getTranslation() as null strings. Adding a text therefore means
// raising this count, extending each row and adding a name at the same position in keys(), which
// must hold at least this many names because getTranslation() indexes it up to this count.
constexpr int kFeedbackTextCount = 15;
using FeedbackTextRow = std::array<const char *, kFeedbackTextCount>;

// One row of the table. It holds only pointers to string literals, so the table is initialized
// statically, before constructors of static objects run, and pointers into it stay valid for the
// life of the program.
struct FeedbackLanguage {
    // Must be lower-case ASCII: the lookup compares it case-sensitively as Latin-1, and
    // supportedFeedbackLanguage() lowers the locale's code before asking.
    const char *code;
    // UTF-8 bytes, unlike the code, so they have to be converted with fromUtf8; a Latin-1
    // conversion would garble the text of nearly every row.
    FeedbackTextRow texts;
};

// In field order: pageTitle, feedbackInputLabel, feedbackInputHint,
// feedbackInputValidationError, submitButtonLabel, sentSuccessfully, sendError, nameLabel,
// nameHint, emailLabel, emailHint, attachmentLabel, attachFileLabel, removeAttachment,
// emailValidationError.
const FeedbackLanguage kFeedbackLanguages[] = {
    {"en", {"Send Feedback", "Your feedback", "Tell us what you think...", "Please enter your feedback.", "Submit",
            "Thank you for your feedback!", "Something went wrong. Please try again later.", "Name (Optional)",
            "Enter your name", "Email (Optional)", "Enter your email", "Attach an image (Optional)", "Attach Image",
            "Remove Attachment", "Please enter a valid email."}},
    {"ar", {"إرسال ملاحظات", "ملاحظاتك", "أخبرنا برأيك...", "يرجى إدخال ملاحظاتك.", "إرسال",
            "شكرًا لك على ملاحظاتك!", "حدث خطأ ما. يرجى المحاولة مرة أخرى لاحقًا.", "الاسم (اختياري)", "أدخل اسمك",
            "البريد الإلكتروني (اختياري)", "أدخل بريدك الإلكتروني", "إرفاق صورة (اختياري)", "إرفاق صورة",
            "إزالة المرفق", "يرجى إدخال بريد إلكتروني صالح."}},
    {"es", {"Enviar comentarios", "Tus comentarios", "Cuéntanos qué piensas...", "Por favor, introduce tus comentarios.",
            "Enviar", "¡Gracias por tus comentarios!", "Algo salió mal. Por favor, inténtalo de nuevo más tarde.",
            "Nombre (opcional)", "Introduce tu nombre", "Correo electrónico (opcional)",
            "Introduce tu correo electrónico", "Adjuntar una imagen (opcional)", "Adjuntar imagen",
            "Eliminar archivo adjunto", "Por favor, introduce un correo electrónico válido."}},
    {"fr", {"Envoyer un commentaire", "Votre commentaire", "Dites-nous ce que vous en pensez...",
            "Veuillez saisir votre commentaire.", "Envoyer", "Merci pour votre commentaire !",
            "Une erreur s'est produite. Veuillez réessayer plus tard.", "Nom (facultatif)", "Saisissez votre nom",
            "E-mail (facultatif)", "Saisissez votre e-mail", "Joindre une image (facultatif)", "Joindre une image",
            "Supprimer la pièce jointe", "Veuillez saisir un e-mail valide."}},
    {"de", {"Feedback Senden", "Ihr Feedback", "Sagen Sie uns Ihre Meinung...", "Bitte geben Sie Ihr Feedback ein.",
            "Absenden", "Vielen Dank für Ihr Feedback!",
            "Etwas ist schiefgelaufen. Bitte versuchen Sie es später erneut.", "Name (optional)",
            "Geben Sie Ihren Namen ein", "E-Mail (optional)", "Geben Sie Ihre E-Mail-Adresse ein",
            "Bild anhängen (optional)", "Bild anhängen", "Anhang entfernen",
            "Bitte geben Sie eine gültige E-Mail-Adresse ein."}},
    {"zh", {"发送反馈", "您的反馈", "告诉我们您的想法...", "请输入您的反馈。", "提交", "感谢您的反馈！",
            "出了点问题，请稍后再试。", "姓名（可选）", "输入您的姓名", "电子邮件（可选）", "输入您的电子邮件",
            "附加图片（可选）", "附加图片", "移除附件", "请输入有效的电子邮件地址。"}},
    {"ja", {"フィードバックを送信", "フィードバック", "ご意見をお聞かせください...", "フィードバックを入力してください。",
            "送信", "フィードバックをありがとうございます！", "問題が発生しました。後でもう一度お試しください。",
            "名前（任意）", "名前を入力", "メールアドレス（任意）", "メールアドレスを入力", "画像を添付（任意）",
            "画像を添付", "添付ファイルを削除", "有効なメールアドレスを入力してください。"}},
    {"ko", {"피드백 보내기", "피드백", "의견을 들려주세요...", "피드백을 입력해 주세요.", "제출",
            "피드백을 보내 주셔서 감사합니다!", "문제가 발생했습니다. 나중에 다시 시도해 주세요.", "이름 (선택 사항)",
            "이름을 입력하세요", "이메일 (선택 사항)", "이메일을 입력하세요", "이미지 첨부 (선택 사항)", "이미지 첨부",
            "첨부 파일 삭제", "올바른 이메일을 입력해 주세요."}},
    {"pt", {"Enviar feedback", "Seu feedback", "Conte-nos o que você acha...", "Por favor, insira seu feedback.",
            "Enviar", "Obrigado pelo seu feedback!", "Algo deu errado. Tente novamente mais tarde.",
            "Nome (opcional)", "Digite seu nome", "E-mail (opcional)", "Digite seu e-mail",
            "Anexar uma imagem (opcional)", "Anexar imagem", "Remover anexo", "Por favor, insira um e-mail válido."}},
    {"ru", {"Отправить отзыв", "Ваш отзыв", "Расскажите, что вы думаете...", "Пожалуйста, введите ваш отзыв.",
            "Отправить", "Спасибо за ваш отзыв!", "Что-то пошло не так. Пожалуйста, повторите попытку позже.",
            "Имя (необязательно)", "Введите ваше имя", "Эл. почта (необязательно)", "Введите вашу эл. почту",
            "Прикрепить изображение (необязательно)", "Прикрепить изображение", "Удалить вложение",
            "Пожалуйста, введите действительный адрес эл. почты."}},
    {"it", {"Invia feedback", "Il tuo feedback", "Dicci cosa ne pensi...", "Inserisci il tuo feedback.", "Invia",
            "Grazie per il tuo feedback!", "Qualcosa è andato storto. Riprova più tardi.", "Nome (facoltativo)",
            "Inserisci il tuo nome", "Email (facoltativa)", "Inserisci la tua email",
            "Allega un'immagine (facoltativo)", "Allega immagine", "Rimuovi allegato", "Inserisci un'email valida."}},
    {"nl", {"Feedback versturen", "Je feedback", "Vertel ons wat je ervan vindt...", "Voer je feedback in.",
            "Versturen", "Bedankt voor je feedback!", "Er is iets misgegaan. Probeer het later opnieuw.",
            "Naam (optioneel)", "Voer je naam in", "E-mail (optioneel)", "Voer je e-mailadres in",
            "Een afbeelding bijvoegen (optioneel)", "Afbeelding bijvoegen", "Bijlage verwijderen",
            "Voer een geldig e-mailadres in."}},
    {"tr", {"Geri Bildirim Gönder", "Geri bildiriminiz", "Ne düşündüğünüzü bize söyleyin...",
            "Lütfen geri bildiriminizi girin.", "Gönder", "Geri bildiriminiz için teşekkürler!",
            "Bir şeyler ters gitti. Lütfen daha sonra tekrar deneyin.", "Ad (İsteğe bağlı)", "Adınızı girin",
            "E-posta (İsteğe bağlı)", "E-postanızı girin", "Bir görsel ekleyin (İsteğe bağlı)", "Görsel Ekle",
            "Eki Kaldır", "Lütfen geçerli bir e-posta girin."}},
    {"pl", {"Wyślij opinię", "Twoja opinia", "Powiedz nam, co myślisz...", "Wpisz swoją opinię.", "Wyślij",
            "Dziękujemy za opinię!", "Coś poszło nie tak. Spróbuj ponownie później.", "Imię (opcjonalnie)",
            "Wpisz swoje imię", "E-mail (opcjonalnie)", "Wpisz swój e-mail", "Załącz obraz (opcjonalnie)",
            "Załącz obraz", "Usuń załącznik", "Wpisz prawidłowy adres e-mail."}},
    {"sv", {"Skicka feedback", "Din feedback", "Berätta vad du tycker...", "Ange din feedback.", "Skicka",
            "Tack för din feedback!", "Något gick fel. Försök igen senare.", "Namn (valfritt)", "Ange ditt namn",
            "E-post (valfritt)", "Ange din e-post", "Bifoga en bild (valfritt)", "Bifoga bild", "Ta bort bilaga",
            "Ange en giltig e-postadress."}},
    {"da", {"Send feedback", "Din feedback", "Fortæl os, hvad du synes...", "Indtast venligst din feedback.", "Send",
            "Tak for din feedback!", "Noget gik galt. Prøv igen senere.", "Navn (valgfrit)", "Indtast dit navn",
            "E-mail (valgfrit)", "Indtast din e-mail", "Vedhæft et billede (valgfrit)", "Vedhæft billede",
            "Fjern vedhæftning", "Indtast venligst en gyldig e-mail."}},
    {"no", {"Send tilbakemelding", "Din tilbakemelding", "Fortell oss hva du synes...",
            "Skriv inn tilbakemeldingen din.", "Send", "Takk for tilbakemeldingen!", "Noe gikk galt. Prøv igjen senere.",
            "Navn (valgfritt)", "Skriv inn navnet ditt", "E-post (valgfritt)", "Skriv inn e-posten din",
            "Legg ved et bilde (valgfritt)", "Legg ved bilde", "Fjern vedlegg", "Skriv inn en gyldig e-postadresse."}},
    {"fi", {"Lähetä palautetta", "Palautteesi", "Kerro meille mielipiteesi...", "Kirjoita palautteesi.", "Lähetä",
            "Kiitos palautteestasi!", "Jokin meni vikaan. Yritä myöhemmin uudelleen.", "Nimi (valinnainen)",
            "Kirjoita nimesi", "Sähköposti (valinnainen)", "Kirjoita sähköpostiosoitteesi", "Liitä kuva (valinnainen)",
            "Liitä kuva", "Poista liite", "Anna kelvollinen sähköpostiosoite."}},
    {"el", {"Αποστολή σχολίων", "Τα σχόλιά σας", "Πείτε μας τη γνώμη σας...", "Παρακαλώ εισαγάγετε τα σχόλιά σας.",
            "Υποβολή", "Ευχαριστούμε για τα σχόλιά σας!", "Κάτι πήγε στραβά. Παρακαλώ δοκιμάστε ξανά αργότερα.",
            "Όνομα (προαιρετικό)", "Εισαγάγετε το όνομά σας", "Email (προαιρετικό)", "Εισαγάγετε το email σας",
            "Επισυνάψτε μια εικόνα (προαιρετικό)", "Επισύναψη εικόνας", "Αφαίρεση συνημμένου",
            "Παρακαλώ εισαγάγετε ένα έγκυρο email."}},
    {"cs", {"Odeslat zpětnou vazbu", "Vaše zpětná vazba", "Řekněte nám, co si myslíte...",
            "Zadejte prosím svou zpětnou vazbu.", "Odeslat", "Děkujeme za vaši zpětnou vazbu!",
            "Něco se pokazilo. Zkuste to prosím později.", "Jméno (nepovinné)", "Zadejte své jméno",
            "E-mail (nepovinný)", "Zadejte svůj e-mail", "Připojit obrázek (nepovinné)", "Připojit obrázek",
            "Odebrat přílohu", "Zadejte prosím platný e-mail."}},
    {"hu", {"Visszajelzés küldése", "Az Ön visszajelzése", "Mondja el, mit gondol...",
            "Kérjük, adja meg a visszajelzését.", "Küldés", "Köszönjük a visszajelzését!",
            "Hiba történt. Kérjük, próbálja újra később.", "Név (nem kötelező)", "Adja meg a nevét",
            "E-mail (nem kötelező)", "Adja meg az e-mail-címét", "Kép csatolása (nem kötelező)", "Kép csatolása",
            "Melléklet eltávolítása", "Kérjük, érvényes e-mail-címet adjon meg."}},
    {"ro", {"Trimite feedback", "Feedbackul tău", "Spune-ne ce crezi...", "Te rugăm să introduci feedbackul.",
            "Trimite", "Îți mulțumim pentru feedback!", "Ceva nu a funcționat. Te rugăm să încerci din nou mai târziu.",
            "Nume (opțional)", "Introdu numele tău", "E-mail (opțional)", "Introdu adresa de e-mail",
            "Atașează o imagine (opțional)", "Atașează imagine", "Elimină atașamentul",
            "Te rugăm să introduci un e-mail valid."}},
    {"uk", {"Надіслати відгук", "Ваш відгук", "Розкажіть, що ви думаєте...", "Будь ласка, введіть ваш відгук.",
            "Надіслати", "Дякуємо за ваш відгук!", "Щось пішло не так. Будь ласка, спробуйте пізніше.",
            "Ім'я (необов'язково)", "Введіть ваше ім'я", "Ел. пошта (необов'язково)", "Введіть вашу ел. пошту",
            "Прикріпити зображення (необов'язково)", "Прикріпити зображення", "Видалити вкладення",
            "Будь ласка, введіть дійсну адресу ел. пошти."}},
    {"th", {"ส่งความคิดเห็น", "ความคิดเห็นของคุณ", "บอกเราว่าคุณคิดอย่างไร...", "กรุณากรอกความคิดเห็นของคุณ", "ส่ง",
            "ขอบคุณสำหรับความคิดเห็นของคุณ!", "เกิดข้อผิดพลาด กรุณาลองใหม่อีกครั้งภายหลัง", "ชื่อ (ไม่บังคับ)",
            "กรอกชื่อของคุณ", "อีเมล (ไม่บังคับ)", "กรอกอีเมลของคุณ", "แนบรูปภาพ (ไม่บังคับ)", "แนบรูปภาพ",
            "ลบไฟล์แนบ", "กรุณากรอกอีเมลที่ถูกต้อง"}},
    {"vi", {"Gửi phản hồi", "Phản hồi của bạn", "Hãy cho chúng tôi biết suy nghĩ của bạn...",
            "Vui lòng nhập phản hồi của bạn.", "Gửi", "Cảm ơn phản hồi của bạn!", "Đã xảy ra lỗi. Vui lòng thử lại sau.",
            "Tên (Không bắt buộc)", "Nhập tên của bạn", "Email (Không bắt buộc)", "Nhập email của bạn",
            "Đính kèm hình ảnh (Không bắt buộc)", "Đính kèm hình ảnh", "Xóa tệp đính kèm",
            "Vui lòng nhập email hợp lệ."}},
    {"id", {"Kirim Masukan", "Masukan Anda", "Beri tahu kami pendapat Anda...", "Silakan masukkan masukan Anda.",
            "Kirim", "Terima kasih atas masukan Anda!", "Terjadi kesalahan. Silakan coba lagi nanti.",
            "Nama (Opsional)", "Masukkan nama Anda", "Email (Opsional)", "Masukkan email Anda",
            "Lampirkan gambar (Opsional)", "Lampirkan Gambar", "Hapus Lampiran", "Silakan masukkan email yang valid."}},
    {"he", {"שליחת משוב", "המשוב שלך", "ספרו לנו מה אתם חושבים...", "נא להזין את המשוב שלך.", "שליחה",
            "תודה על המשוב!", "משהו השתבש. נא לנסות שוב מאוחר יותר.", "שם (אופציונלי)", "הזינו את שמכם",
            "אימייל (אופציונלי)", "הזינו את כתובת האימייל שלכם", "צירוף תמונה (אופציונלי)", "צירוף תמונה",
            "הסרת הקובץ המצורף", "נא להזין כתובת אימייל תקינה."}},
    {"hi", {"प्रतिक्रिया भेजें", "आपकी प्रतिक्रिया", "हमें बताएं कि आप क्या सोचते हैं...", "कृपया अपनी प्रतिक्रिया दर्ज करें।",
            "सबमिट करें", "आपकी प्रतिक्रिया के लिए धन्यवाद!", "कुछ गलत हो गया। कृपया बाद में पुनः प्रयास करें।",
            "नाम (वैकल्पिक)", "अपना नाम दर्ज करें", "ईमेल (वैकल्पिक)", "अपना ईमेल दर्ज करें",
            "एक छवि संलग्न करें (वैकल्पिक)", "छवि संलग्न करें", "अनुलग्नक हटाएं", "कृपया एक मान्य ईमेल दर्ज करें।"}},
    {"bn", {"মতামত পাঠান", "আপনার মতামত", "আপনি কী ভাবছেন আমাদের জানান...", "অনুগ্রহ করে আপনার মতামত লিখুন।",
            "জমা দিন", "আপনার মতামতের জন্য ধন্যবাদ!", "কিছু ভুল হয়েছে। অনুগ্রহ করে পরে আবার চেষ্টা করুন।",
            "নাম (ঐচ্ছিক)", "আপনার নাম লিখুন", "ইমেল (ঐচ্ছিক)", "আপনার ইমেল লিখুন", "একটি ছবি সংযুক্ত করুন (ঐচ্ছিক)",
            "ছবি সংযুক্ত করুন", "সংযুক্তি সরান", "অনুগ্রহ করে একটি বৈধ ইমেল লিখুন।"}},
    {"ms", {"Hantar Maklum Balas", "Maklum balas anda", "Beritahu kami pendapat anda...",
            "Sila masukkan maklum balas anda.", "Hantar", "Terima kasih atas maklum balas anda!",
            "Sesuatu tidak kena. Sila cuba lagi kemudian.", "Nama (Pilihan)", "Masukkan nama anda", "E-mel (Pilihan)",
            "Masukkan e-mel anda", "Lampirkan imej (Pilihan)", "Lampirkan Imej", "Buang Lampiran",
            "Sila masukkan e-mel yang sah."}},
    {"ur", {"رائے بھیجیں", "آپ کی رائے", "ہمیں بتائیں کہ آپ کیا سوچتے ہیں...", "براہ کرم اپنی رائے درج کریں۔",
            "جمع کرائیں", "آپ کی رائے کا شکریہ!", "کچھ غلط ہو گیا۔ براہ کرم بعد میں دوبارہ کوشش کریں۔", "نام (اختیاری)",
            "اپنا نام درج کریں", "ای میل (اختیاری)", "اپنا ای میل درج کریں", "ایک تصویر منسلک کریں (اختیاری)",
            "تصویر منسلک کریں", "منسلکہ ہٹائیں", "براہ کرم درست ای میل درج کریں۔"}},
};

// Finds a row by exact code, or gives null when there is none. "pt" is found, while "PT" and
// "pt-BR" are not, so callers have to reduce a locale to its lower-case language code first. The
// pointer refers to the static table and must not be deleted.
const FeedbackLanguage *feedbackLanguage(const QString &code)
{
    // A linear scan is enough for 31 rows. The first match wins, so a second row with the same
    // code would never be reached, although languages() would still list it.
    for (const FeedbackLanguage &language : kFeedbackLanguages) {
        if (code == QLatin1String(language.code))
            return &language;
    }
    return nullptr;
}

// The supported language of a locale, by its canonical language code in lower case.
std::optional<QString> supportedFeedbackLanguage(const AppLocale &locale)
{
    // The codes in the table are lower case and the comparison is case-sensitive, so a code in
    // capitals would otherwise count as unsupported.
    const QString code = locale.languageCode().toLower();
    // The spelling must be the table's own: Norwegian is stored as "no", so a locale whose code
    // reads "nb" finds nothing here and the caller moves on to its next choice.
    if (vantorelle::Translations::isLanguageSupported(code))
        return code;
    return std::nullopt;
}

} // namespace

namespace vantorelle {

// Derives the list from the table instead of repeating it, so a new row shows up here without a
// second edit. The reference points to a static vector, so callers can keep it.
const std::vector<QString> &Translations::languages()
{
    // The lambda runs once, on the first call; C++ makes the initialization of a local static
    // thread-safe, so concurrent first calls still build a single list.
    static const std::vector<QString> codes = [] {
        std::vector<QString> all;
        for (const FeedbackLanguage &language : kFeedbackLanguages)
            all.push_back(QString::fromLatin1(language.code));
        return all;
    }();
    return codes;
}

// The names that give the columns of the table their meaning. getTranslation() relies on the order
// and fromMap() on the spelling.
const std::vector<QString> &Translations::keys()
{
    // The order must be that of the texts in a row. Index 4, for example, is "submitButtonLabel"
    // here and "Absenden" in the "de" row; swapping two names would compile and put the wrong text
    // under each of them in every language.
    static const std::vector<QString> names{
        QStringLiteral("pageTitle"),          QStringLiteral("feedbackInputLabel"),
        QStringLiteral("feedbackInputHint"),  QStringLiteral("feedbackInputValidationError"),
        QStringLiteral("submitButtonLabel"),  QStringLiteral("sentSuccessfully"),
        QStringLiteral("sendError"),          QStringLiteral("nameLabel"),
        QStringLiteral("nameHint"),           QStringLiteral("emailLabel"),
        QStringLiteral("emailHint"),          QStringLiteral("attachmentLabel"),
        QStringLiteral("attachFileLabel"),    QStringLiteral("removeAttachment"),
        QStringLiteral("emailValidationError"),
    };
    return names;
}

// Builds a new map on each call, so the caller may change the result without touching the table.
// An unknown code gives no value, not English; that fallback is left to
// LocalizationService::getTranslations().
std::optional<std::map<QString, QString>> Translations::getTranslation(const QString &code)
{
    const FeedbackLanguage *language = feedbackLanguage(code);
    if (!language)
        return std::nullopt;
    std::map<QString, QString> texts;
    // Pairs name and text by index: for "fr", i = 7 joins "nameLabel" with "Nom (facultatif)". The
    // map then sorts by key, so the column order is lost and readers have to look texts up by
    // name. The names must be distinct, because emplace would drop the second text of a repeated
    // key.
    for (int i = 0; i < kFeedbackTextCount; ++i)
        texts.emplace(keys()[std::size_t(i)], QString::fromUtf8(language->texts[std::size_t(i)]));
    return texts;
}

// Uses the same lookup as getTranslation(), so a code accepted here is certain to have texts
// there.
bool Translations::isLanguageSupported(const QString &code)
{
    return feedbackLanguage(code) != nullptr;
}

// Tries the interface language, then the first device language, then English, and returns the
// first one the table holds. The result is therefore a code of the table whichever step supplies
// it. Each source has its own try block, so a failure while reading one is logged and the next is
// still asked.
QString LocalizationService::detectLanguage()
{
    try {
        // The quillomar:: prefix is required: inside this namespace the bare name
        // LocalizationService means the kit's own class, which has no interfaceLocale().
        if (const std::optional<AppLocale> locale = quillomar::LocalizationService::interfaceLocale()) {
            // An interface language the table lacks is not an error and logs nothing; control
            // simply falls through to the device's languages.
            if (const auto code = supportedFeedbackLanguage(*locale))
                return *code;
        }
    } catch (...) {
        // The device's languages are asked next.
        warnCurrentError(u"Service kit: the interface language could not be read");
    }
    try {
        const QList<AppLocale> device = quillomar::LocalizationService::platformLocales();
        // Only the first device language is considered. With no usable interface language, a
        // device list of Latvian then German ends in "en", because "lv" has no row and the second
        // entry is not read. An empty list is replaced by Qt's system locale, which also avoids
        // calling first() on an empty list.
        const AppLocale locale = device.isEmpty() ? AppLocale::fromQLocale(QLocale::system()) : device.first();
        if (const auto code = supportedFeedbackLanguage(locale))
            return *code;
    } catch (...) {
        // English is every page's own language.
        warnCurrentError(u"Service kit: the device's languages could not be read");
    }
    // Reached when neither source gave a supported language, whether it failed or merely named one
    // without a row.
    return QStringLiteral("en");
}

// Returns a full set of texts for the detected language, reading the language anew on each call,
// so a later call can follow a change of the interface language.
std::map<QString, QString> LocalizationService::getTranslations()
{
    // detectLanguage() returns codes that the table holds, so this branch is the normal way out;
    // the line after it guards against the two drifting apart.
    if (auto texts = Translations::getTranslation(detectLanguage()))
        return *texts;
    // The optional is dereferenced unchecked, which relies on the "en" row staying in the table.
    return *Translations::getTranslation(QStringLiteral("en"));
}

} // namespace vantorelle

// Copies the texts by name and ignores keys it does not know. The seven fields without a default
// in the struct go through the required lookup, the other eight through the optional one. The
// object is local until the end, so a missing key never leaves a caller with a half-filled result.
FeedbackStrings FeedbackStrings::fromMap(const std::map<QString, QString> &texts)
{
    const auto required = [&texts](const char *key) {
        const auto it = texts.find(QString::fromLatin1(key));
        // Only absence counts as missing: a key that is present with an empty text passes and
        // leaves the field empty. The first absent key in the order of the calls below is the one
        // named.
        if (it == texts.end())
            throw VantorelleStateError(QStringLiteral("Missing feedback text \"%1\"").arg(QLatin1String(key)));
        return it->second;
    };
    // Writes to the field only when the key exists, so the struct's default initializer survives
    // otherwise. A map with just the seven required keys, for instance, keeps "Name (Optional)" as
    // the name label.
    const auto optional = [&texts](const char *key, QString &field) {
        const auto it = texts.find(QString::fromLatin1(key));
        if (it != texts.end())
            field = it->second;
    };
    FeedbackStrings s;
    // These literals must match the names in keys(). A misspelling here makes automatic() throw
    // for every language, since the lookup fails whatever row was chosen.
    s.pageTitle = required("pageTitle");
    s.feedbackInputLabel = required("feedbackInputLabel");
    s.feedbackInputHint = required("feedbackInputHint");
    s.feedbackInputValidationError = required("feedbackInputValidationError");
    s.submitButtonLabel = required("submitButtonLabel");
    s.sentSuccessfully = required("sentSuccessfully");
    s.sendError = required("sendError");
    // A misspelling from here on is quieter than in the required keys: nothing throws, and the
    // field keeps its English default even on a page in another language.
    optional("nameLabel", s.nameLabel);
    optional("nameHint", s.nameHint);
    optional("emailLabel", s.emailLabel);
    optional("emailHint", s.emailHint);
    optional("attachmentLabel", s.attachmentLabel);
    optional("attachFileLabel", s.attachFileLabel);
    optional("removeAttachment", s.removeAttachment);
    optional("emailValidationError", s.emailValidationError);
    return s;
}

// The maps from the table carry all fifteen keys, so on this path neither the missing-key error
// nor the English defaults come into play; they serve maps that callers build themselves.
FeedbackStrings FeedbackStrings::automatic()
{
    return fromMap(vantorelle::LocalizationService::getTranslations());
}

} // namespace quillomar
