// The program of the globalization movie: its script initializer formats one amount as
// currency, with the currency's symbol, in five locales and traces each.
script init asm {
    getlocal0
    pushscope
    findpropstrict trace
    findpropstrict glimt.globalization.CurrencyFormatter
    pushstring "en-US"
    constructprop glimt.globalization.CurrencyFormatter, 1
    pushdouble 1234567.891
    pushtrue
    callproperty format, 2
    callpropvoid trace, 1
    findpropstrict trace
    findpropstrict glimt.globalization.CurrencyFormatter
    pushstring "de-DE"
    constructprop glimt.globalization.CurrencyFormatter, 1
    pushdouble 1234567.891
    pushtrue
    callproperty format, 2
    callpropvoid trace, 1
    findpropstrict trace
    findpropstrict glimt.globalization.CurrencyFormatter
    pushstring "fr-CA"
    constructprop glimt.globalization.CurrencyFormatter, 1
    pushdouble 1234567.891
    pushtrue
    callproperty format, 2
    callpropvoid trace, 1
    findpropstrict trace
    findpropstrict glimt.globalization.CurrencyFormatter
    pushstring "ja-JP"
    constructprop glimt.globalization.CurrencyFormatter, 1
    pushdouble 1234567.891
    pushtrue
    callproperty format, 2
    callpropvoid trace, 1
    findpropstrict trace
    findpropstrict glimt.globalization.CurrencyFormatter
    pushstring "hi-IN"
    constructprop glimt.globalization.CurrencyFormatter, 1
    pushdouble 1234567.891
    pushtrue
    callproperty format, 2
    callpropvoid trace, 1
    returnvoid
}
