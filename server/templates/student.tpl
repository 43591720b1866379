{{%AUTOESCAPE context="HTML"}}{{>HEAD}}
<p><a href="/teacher/" id="back">← 우리 반</a></p>
<h1 id="student-name">{{NAME}} <small>{{GRADE}}학년 {{NUMBER}}번 · {{LOGIN}}</small></h1>
<dl class="facts">
<div><dt>마지막 단계</dt><dd>{{LAST_STAGE}}</dd></div>
<div><dt>저장</dt><dd>{{SAVES}}번</dd></div>
<div><dt>블록 (네 가지)</dt><dd id="blocks">{{BLOCKS}}</dd></div>
<div><dt>만든 가구</dt><dd id="pieces">{{PIECES}}</dd></div>
<div><dt>점수</dt><dd id="score">{{SCORE}}</dd></div>
<div><dt>이번 주</dt><dd>{{WEEK}}분</dd></div>
<div><dt>전체</dt><dd>{{ALL}}분</dd></div>
<div><dt>마지막 접속</dt><dd>{{LAST_SEEN}}</dd></div>
</dl>
<h2>하루에 논 시간 (최근 {{DAYS}}일, 분)</h2>
<svg class="chart" id="chart" viewBox="0 0 {{CHART_W}} {{CHART_H}}" role="img" aria-label="최근 {{DAYS}}일 동안 하루에 논 시간">
<line class="axis" x1="0" y1="{{BASE_Y}}" x2="{{CHART_W}}" y2="{{BASE_Y}}"></line>
{{#BAR}}<rect class="bar" x="{{X}}" y="{{Y}}" width="{{BAR_W}}" height="{{BAR_H}}"><title>{{DATE}}: {{MINUTES}}분</title></rect>
<text class="day" x="{{MID_X}}" y="{{DAY_Y}}">{{LABEL}}</text>
{{#VALUE}}<text class="value" x="{{MID_X}}" y="{{VALUE_Y}}">{{MINUTES}}</text>{{/VALUE}}
{{/BAR}}</svg>
<h2>저장 기록</h2>
<section class="scroll">
<table class="saves" id="saves">
<thead><tr><th>때</th><th class="num">학년</th><th class="num">단계</th><th class="num">레벨</th></tr></thead>
<tbody>
{{#SAVE}}<tr><td>{{AT}}</td><td class="num">{{SAVE_GRADE}}학년</td><td class="num">{{SAVE_STAGE}}단계</td><td class="num">{{SAVE_LEVEL}}</td></tr>
{{/SAVE}}{{#NO_SAVES}}<tr><td colspan="4">아직 저장된 기록이 없어요.</td></tr>{{/NO_SAVES}}
</tbody>
</table>
</section>
{{>FOOT}}
