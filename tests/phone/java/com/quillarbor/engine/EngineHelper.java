package com.quillarbor.engine;

import hqtest.HostCalls;

/** The engine's host helper: the device's language and country codes, as the test sets them. */
public final class EngineHelper {
    private static String language = "en";
    private static String country = "US";

    private EngineHelper() {}

    public static void setLocale(String languageCode, String countryCode) {
        language = languageCode;
        country = countryCode;
    }

    public static String getCurrentLanguage() {
        HostCalls.record();
        return language;
    }

    public static String getCurrentCountry() {
        HostCalls.record();
        return country;
    }
}
