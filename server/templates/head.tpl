{{%AUTOESCAPE context="HTML"}}<!DOCTYPE html>
<html lang="ko">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{{TITLE}} · 모스브릭 선생님</title>
<link rel="stylesheet" href="/teacher/style.css">
</head>
<body>
<header class="top">
<a class="brand" href="/teacher/">모스브릭 선생님</a>
{{#SIGNED_IN}}<span class="who">{{TEACHER_SCHOOL}} · {{TEACHER}}</span>
<form method="post" action="/teacher/logout" class="inline"><input type="hidden" name="csrf" value="{{CSRF}}"><button type="submit" id="sign-out">로그아웃</button></form>{{/SIGNED_IN}}
</header>
<main>
