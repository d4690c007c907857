// The registration call: the exact body sent, how each reply of the back-end becomes a session
// or message keys, and the sign-up controller driving it against the test back-end.
#include "features/auth/data/auth_repo.h"
#include "features/sign_up/domain/sign_up_controller.h"
#include "localization/locale_format.h"
#include "networking/api_constants.h"
#include "support/async.h"
#include "support/loopback_client.h"

#include <QDate>

#include <gtest/gtest.h>

namespace quillomar::test {
namespace {

// Checks registration at three levels: the JSON text a request turns into, the failure built from
// a validation reply, and the repository and the controller talking to a scripted back-end. The
// request made here serves both the body test and the repository test, which compares the body the
// back-end received with the same toMap() text. The controller fixture derives from the repository
// fixture, so a submit travels through the controller, the shared repository and the loopback
// client. A reply has to be scripted with backend.on() before the call that should receive it, and
// runTask() drives the coroutine to its result.
RegisterRequest sampleRegistration()
{
    RegisterRequest request;
    request.businessName = QStringLiteral("Nile Beans");
    request.ownerName = QStringLiteral("Mona Adel");
    request.email = QStringLiteral("mona@nile.example");
    request.password = QStringLiteral(" pass word1 ");
    request.passwordConfirmation = QStringLiteral(" pass word1 ");
    request.currencyCode = QStringLiteral("USD");
    request.language = QStringLiteral("en");
    return request;
}

TEST(RegisterRequestTest, BodyAsJsonText)
{
    RegisterRequest request = sampleRegistration();
    // A username of blanks must be left out of the body altogether, like the mobile, country and
    // time zone that are not set. The password keeps its blanks at both ends and inside, since
    // trimming it would register another password than the one typed.
    request.username = QStringLiteral("  ");
    // The comparison is on text, so the order of the members is pinned as well as their values: a
    // reordered body fails here even though it is equal as JSON.
    EXPECT_EQ(request.toMap().dump(),
              R"({"business_name":"Nile Beans","owner_name":"Mona Adel","email":"mona@nile.example",)"
              R"("password":" pass word1 ","password_confirmation":" pass word1 ","currency_code":"USD","language":"en"})");

    // The same request filled up. The username is sent without its outer blanks, and the optional
    // members take fixed places: username and mobile before currency_code, country and time_zone
    // after it.
    request.username = QStringLiteral(" mona.adel ");
    request.mobile = QStringLiteral("+201001234567");
    request.currencyCode = QStringLiteral("SAR");
    request.country = QStringLiteral("Saudi Arabia");
    request.timeZone = QStringLiteral("Asia/Riyadh");
    request.language = QStringLiteral("ar");
    EXPECT_EQ(request.toMap().dump(),
              R"({"business_name":"Nile Beans","owner_name":"Mona Adel","email":"mona@nile.example",)"
              R"("password":" pass word1 ","password_confirmation":" pass word1 ","username":"mona.adel",)"
              R"("mobile":"+201001234567","currency_code":"SAR","country":"Saudi Arabia","time_zone":"Asia/Riyadh","language":"ar"})");
}

TEST(RegisterRequestTest, ValidationReplyMappingTable)
{
    using Errors = SignUpValidationFailure::FieldErrors;
    const auto q = [](const char *text) { return QString::fromLatin1(text); };
    // One reply body with the form message and the field messages it must lead to. An empty errors
    // list means that no field gets a message.
    struct Case {
        const char *name;
        const char *body; // JSON text
        const char *message;
        Errors errors;
    };
    // Text and codes are matched without regard to case ("TAKEN", "UnIqUe"). A field's own code
    // beats its text: a username with the text "already taken" but the code "regex" is reported as
    // invalid. The top-level error code likewise beats the text of its field. A complaint about
    // the confirmation that arrives under password moves to password_confirmation. One field the
    // form does not know turns the form message into the general signup_check_details, while the
    // known fields keep theirs.
    const std::vector<Case> cases{
        {"email taken by text", R"({"errors":{"email":["The email has already been TAKEN."]}})", "signup_fix_fields",
         {{q("email"), q("signup_email_taken")}}},
        {"username code unique in capitals", R"({"errors":{"username":["is fine"]},"codes":{"username":"UnIqUe"}})",
         "signup_fix_fields", {{q("username"), q("signup_username_taken")}}},
        {"username other code beats text", R"({"errors":{"username":"already taken"},"codes":{"username":"regex"}})",
         "signup_fix_fields", {{q("username"), q("signup_username_invalid")}}},
        {"error code first wins", R"({"error":"email_taken","errors":{"email":["The email is invalid."]}})",
         "signup_fix_fields", {{q("email"), q("signup_email_taken")}}},
        {"username_taken code", R"({"error":"username_taken"})", "signup_fix_fields",
         {{q("username"), q("signup_username_taken")}}},
        {"foreign field", R"({"errors":{"email":["invalid"],"shoe_size":["too big"]}})", "signup_check_details",
         {{q("email"), q("signup_email_invalid")}}},
        {"password mentions confirmation", R"({"errors":{"password":["The password confirmation does not match."]}})",
         "signup_fix_fields", {{q("password_confirmation"), q("signup_password_mismatch")}}},
        {"password code confirmed", R"({"errors":{"password":["x"]},"codes":{"password":"confirmed"}})",
         "signup_fix_fields", {{q("password_confirmation"), q("signup_password_mismatch")}}},
        {"password weak", R"({"errors":{"password":["too short"]}})", "signup_fix_fields",
         {{q("password"), q("signup_password_weak")}}},
        {"every field in order",
         R"({"errors":{"currency_code":["bad"],"business_name":["bad"],"owner_name":["bad"],"mobile":["bad"],"password_confirmation":["bad"],"username":["exists"]}})",
         "signup_fix_fields",
         // A decoded reply keeps its members in name order.
         {{q("business_name"), q("signup_business_name_invalid")}, {q("currency_code"), q("signup_currency_invalid")},
          {q("mobile"), q("signup_mobile_invalid")}, {q("owner_name"), q("signup_owner_name_invalid")},
          {q("password_confirmation"), q("signup_password_mismatch")}, {q("username"), q("signup_username_taken")}}},
        {"body not an object", R"(["email"])", "signup_check_details", {}},
        {"no errors object", R"({"errors":["email"],"error":"nope"})", "signup_check_details", {}},
        {"null body", "null", "signup_check_details", {}},
        // Names a deleted business holds until its erasure: held, not taken, and the form says
        // when they are free again.
        {"e-mail of a deleted business",
         R"({"error":"email_taken","errors":{"email":["taken"],"username":["taken"]},"codes":{"email":"unique","username":"unique"},)"
         R"("deleted_fields":["email"],"erase_at":"2027-02-03T12:00:00.000Z"})",
         "signup_business_deleted", {{q("email"), q("signup_taken_by_deleted")}, {q("username"), q("signup_username_taken")}}},
        {"erasure unreadable", R"({"error":"email_taken","deleted_fields":["email"],"erase_at":"later"})", "signup_fix_fields",
         {{q("email"), q("signup_email_taken")}}},
    };
    for (const Case &c : cases) {
        // A body that is valid JSON but no object, such as an array or null, must still give a
        // failure that can be read, with the general message and no field errors.
        const auto failure = signUpFailureFromValidation(nlohmann::json::parse(c.body));
        EXPECT_EQ(failure->message(), q(c.message)) << c.name;
        // Being held by a deleted business is judged per field: deleted_fields names just email,
        // so the username beside it stays signup_username_taken. Without a readable erase_at there
        // is no date to show, and email falls back to the ordinary taken message.
        EXPECT_EQ(failure->fieldErrors(), c.errors) << c.name;
        // Just the deleted-business message carries a parameter, the day of erase_at in long
        // format. It is built with LocaleFormat so that the test does not depend on one language.
        // Noon UTC is still 3 February in zones west of UTC+12.
        const FailureParams expected{{q("date"), LocaleFormat::date(QDate(2027, 2, 3), QLocale::LongFormat)}};
        EXPECT_EQ(failure->params(), q(c.message) == q("signup_business_deleted") ? expected : FailureParams{}) << c.name;
    }
}

class RegistrationRepoTest : public LoopbackClientTest {
protected:
    void SetUp() override
    {
        // http belongs to the base fixture, so its set-up has to come before the repository is
        // built on it.
        LoopbackClientTest::SetUp();
        repo = std::make_shared<AuthRepoImpl>(http);
    }

    std::shared_ptr<AuthRepoImpl> repo;
};

TEST_F(RegistrationRepoTest, RepliesBecomeASessionOrMessageKeys)
{
    struct Case {
        const char *name;
        ScriptedReply reply;
        const char *key; // empty: a session
        // True where the failure must carry messages per field. The default keeps the other rows
        // short; the 422 row alone sets it.
        bool fieldErrors = false;
    };
    // A success status is not enough for a session: a blank token_type or a missing access_token
    // ends as signup_incomplete, and a body that is an array as signup_failed. For a 403 the body
    // decides, as only registration_closed has a key of its own there. A dropped connection is
    // told apart from a 500.
    const std::vector<Case> cases{
        {"session", ScriptedReply::json({{"token_type", "Bearer"}, {"access_token", "tok-1"}, {"expires_in", 60}}, 201), ""},
        {"blank token type", ScriptedReply::json({{"token_type", " "}, {"access_token", "tok-1"}}), "signup_incomplete"},
        {"no access token", ScriptedReply::json({{"token_type", "Bearer"}}), "signup_incomplete"},
        {"422", ScriptedReply::json({{"errors", {{"email", {"taken"}}}}}, 422), "signup_fix_fields", true},
        {"403 closed", ScriptedReply::json({{"error", "registration_closed"}}, 403), "signup_registration_closed"},
        {"403 other", ScriptedReply::json({{"error", "nope"}}, 403), "signup_failed"},
        {"429", ScriptedReply::json({{"message", "slow"}}, 429), "signup_rate_limited"},
        {"500", ScriptedReply::json({{"message", "boom"}}, 500), "signup_failed"},
        {"no reply", ScriptedReply::dropped(), "signup_connection_failed"},
        {"2xx not an object", ScriptedReply::json(nlohmann::ordered_json::array({1})), "signup_failed"},
    };
    for (const Case &c : cases) {
        // Scripted right before its call, so that each case meets its own reply on the one path
        // they all share.
        backend.on("POST", ApiConstants::registerAccount, c.reply);
        const auto outcome = runTask(repo->registerAccount(sampleRegistration()));
        // key is a char pointer, and comparing it with a literal would compare addresses; the
        // string_view looks at the content.
        if (std::string_view(c.key).empty()) {
            ASSERT_TRUE(outcome.isValue()) << c.name << " " << outcome.errorMessage().toStdString();
            // The token joins both members of the reply with a blank: "Bearer" and "tok-1" give
            // "Bearer tok-1".
            EXPECT_EQ(outcome.value().sessionToken(), QStringLiteral("Bearer tok-1")) << c.name;
            continue;
        }
        ASSERT_TRUE(outcome.isFailure()) << c.name;
        EXPECT_EQ(outcome.errorMessage(), QString::fromLatin1(c.key)) << c.name;
        // The error is held as a general failure, and the cast gives null unless it really is the
        // validation kind. This tells a 422 from a failure that merely has the same sort of
        // message key.
        const bool hasFields = dynamic_cast<const SignUpValidationFailure *>(outcome.error().get()) != nullptr;
        EXPECT_EQ(hasFields, c.fieldErrors) << c.name;
    }
    // Every case sends the same sample, so the first request can stand for all. Member order
    // counts here too: the repository must send the map as it is.
    EXPECT_EQ(backend.requests().front().json().dump(), sampleRegistration().toMap().dump());
}

class SignUpControllerTest : public RegistrationRepoTest {
protected:
    // Makes a controller whose inputs already pass every rule, so a test changes just the detail
    // it is about. An empty pending function, passed as {}, will do for a test that builds a
    // request without submitting. The completion callback holds this, so the controller must not
    // outlive the fixture.
    std::unique_ptr<SignUpController> makeController(std::function<bool()> pending = [] { return false; },
                                                     QString language = QStringLiteral("en"))
    {
        auto controller = std::make_unique<SignUpController>(
            repo,
            [this](LoginResponse response) -> QCoro::Task<> {
                // Takes the place of the real sign-in: keeping each token lets a test count how
                // often a registration was completed.
                completed.push_back(response.sessionToken());
                co_return;
            },
            std::move(pending), [language] { return language; });
        // There is no form widget here, so the controller's own rules answer for it. The raw
        // pointer is sound because the function is stored in the very object it points to.
        controller->validateForm = [c = controller.get()] { return c->allRulesPass(); };
        controller->businessNameInput.set(QStringLiteral(" Nile Beans "));
        controller->ownerNameInput.set(QStringLiteral("Mona Adel"));
        controller->emailInput.set(QStringLiteral("mona@nile.example"));
        // Ends in the Arabic-Indic digit eight. Without the blanks, brackets and hyphen, and with
        // that digit turned into ASCII, the number is +2010012345678.
        controller->mobileInput.set(QStringLiteral("+20 (100) 123-4567\u0668"));
        controller->passwordInput.set(QStringLiteral("secret123"));
        controller->confirmationInput.set(QStringLiteral("secret123"));
        return controller;
    }

    std::vector<QString> completed;
};

TEST_F(SignUpControllerTest, BuildsTheRequestFromTheInputs)
{
    // French must be sent as "en", whereas "ar" further down is sent as it is. US dollars bring no
    // country and no time zone, so both members are missing from the body.
    auto usd = makeController({}, QStringLiteral("fr"));
    usd->selectCurrency(QStringLiteral("USD"));
    auto request = usd->buildRequest();
    EXPECT_EQ(request.toMap().dump(),
              R"({"business_name":"Nile Beans","owner_name":"Mona Adel","email":"mona@nile.example","password":"secret123",)"
              R"("password_confirmation":"secret123","mobile":"+2010012345678","currency_code":"USD","language":"en"})");
    auto sar = makeController({}, QStringLiteral("ar"));
    sar->selectCurrency(QStringLiteral("SAR"));
    EXPECT_EQ(sar->buildRequest().country, QStringLiteral("Saudi Arabia"));
    EXPECT_EQ(sar->buildRequest().timeZone, QStringLiteral("Asia/Riyadh"));
    EXPECT_EQ(sar->buildRequest().language, QStringLiteral("ar"));
    // An unknown code does not leave the earlier choice standing: the currency goes from SAR to
    // EGP, the fallback of the list.
    sar->selectCurrency(QStringLiteral("XYZ"));
    EXPECT_EQ(sar->currencyCode(), QStringLiteral("EGP"));
}

TEST_F(SignUpControllerTest, TwoQuickSubmitsSendOneRequestAndCompleteTheSignIn)
{
    backend.on("POST", ApiConstants::registerAccount,
               ScriptedReply::json({{"token_type", "Bearer"}, {"access_token", "tok-9"}}).after(50));
    auto controller = makeController();
    // A QCoro task starts running when it is called, so the first submit has gone as far as its
    // first suspension before the second is made. The delayed reply keeps it open meanwhile.
    auto first = controller->submit();
    auto second = controller->submit();
    // The second task is awaited first: it has to finish without a request of its own, while the
    // first goes on to receive the reply.
    runTask(std::move(second));
    runTask(std::move(first));
    EXPECT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(completed, std::vector<QString>{QStringLiteral("Bearer tok-9")});
    EXPECT_FALSE(controller->busy());
}

TEST_F(SignUpControllerTest, PendingWorkOrABrokenFieldSendsNothing)
{
    // None of the four controllers below may reach the back-end, so no reply is scripted and one
    // check at the end covers them all.
    auto pending = makeController([] { return true; });
    runTask(pending->submit());
    EXPECT_EQ(pending->formMessage(), QStringLiteral("pending_setup_unchanged"));
    // A check that throws counts as pending work: when the answer is unknown, nothing is sent. The
    // lambda names its return type because a body that just throws would be deduced as void and
    // would not fit the function type.
    auto throwing = makeController([]() -> bool { throw std::runtime_error("box"); });
    runTask(throwing->submit());
    EXPECT_EQ(throwing->formMessage(), QStringLiteral("pending_setup_unchanged"));
    auto broken = makeController();
    // The username is optional, but three characters are too few once one is given.
    broken->usernameInput.set(QStringLiteral("abc"));
    runTask(broken->submit());
    EXPECT_TRUE(broken->submitted());
    EXPECT_EQ(broken->fieldMessageKey(SignUpController::usernameField), QStringLiteral("signup_username_invalid"));
    auto offScreen = makeController();
    // Calling an empty std::function throws, so submit() has to look before it asks the form, and
    // without a form it sends nothing.
    offScreen->validateForm = nullptr;
    runTask(offScreen->submit());
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(SignUpControllerTest, BackEndFieldMessagesStayUntilTheirFieldChanges)
{
    backend.on("POST", ApiConstants::registerAccount,
               ScriptedReply::json({{"errors", {{"email", {"has already been taken"}}, {"password", {"too weak"}}}}}, 422));
    auto controller = makeController();
    runTask(controller->submit());
    EXPECT_EQ(controller->formMessage(), QStringLiteral("signup_fix_fields"));
    EXPECT_EQ(controller->fieldMessageKey(SignUpController::emailField), QStringLiteral("signup_email_taken"));
    EXPECT_EQ(controller->fieldMessageKey(SignUpController::passwordField), QStringLiteral("signup_password_weak"));
    // A change to one field drops that field's message and the form's message, but leaves the
    // password's back-end message in place, since the password has not been touched yet.
    controller->onFieldChanged(SignUpController::emailField);
    EXPECT_EQ(controller->fieldMessageKey(SignUpController::emailField), std::nullopt);
    EXPECT_EQ(controller->fieldMessageKey(SignUpController::passwordField), QStringLiteral("signup_password_weak"));
    EXPECT_EQ(controller->formMessage(), std::nullopt);
    // A local fault hides the back-end's message of the same field.
    controller->passwordInput.set(QStringLiteral("short"));
    EXPECT_EQ(controller->fieldMessageKey(SignUpController::passwordField), QStringLiteral("signup_password_weak"));
    EXPECT_TRUE(completed.empty());
}

} // namespace
} // namespace quillomar::test
